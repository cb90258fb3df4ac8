// The page's side of the save: where BrimdellSave.wld is kept between visits,
// and the "Download save" and "Open a save file…" buttons.
//
// The save lives in IndexedDB: database "brimdell", object store "files", one
// record per file keyed by its name ("BrimdellSave.wld"), whose value is the
// file's bytes (a Uint8Array), byte for byte the desktop's file. A record is
// replaced whole in one transaction, committed with strict durability (the
// browser flushes it to the disk before saying so), so a save is never torn;
// a failed transaction leaves the previous record. Only one tab writes at a
// time (the Web Lock "brimdell-save"), so two tabs never blend their saves.
//
// The game (simulation/sys_file_web.cpp) writes a save into a buffer of its
// own, then calls store() here on the browser's main thread and waits for the
// answer before it says "Saved the world!"; a Load calls fetch() first, which
// puts the stored save into the game's folder in memory.
// While a save is on its way, closing the tab asks the player to stay.
//
// Loaded by a plain <script> after index.html defines Module and before
// brimdell.js; it adds Module.brimdellSaves.
(function () {
  'use strict';

  var DATABASE = 'brimdell';
  var FILES = 'files';
  var SAVE_NAME = 'BrimdellSave.wld';
  var WRITE_LOCK = 'brimdell-save';
  // Where a file the player offers goes while the game judges it; the game's
  // brimdell_check_offered_save reads the same path.
  var OFFERED_PATH = '/tmp/offered.wld';

  // Answers to the game, as sys_file_web.cpp numbers them.
  var DONE = 0;
  var FULL = 1;
  var REFUSED = 2;
  var FAILED = 3;
  var MISSING = 4;
  // What the game's lines say for each, as the C library words them.
  var REASONS = {};
  REASONS[FULL] = 'No space left on device';
  REASONS[REFUSED] = 'Permission denied';
  REASONS[FAILED] = 'I/O error';

  var Module = (window.Module = window.Module || {});
  var opening = null;  // the database being opened, or opened
  var savesOnTheirWay = 0;
  var persistenceAsked = false;

  // The game takes Module.print once, as it starts, so the page's print
  // (set later by page.js) is kept behind a fixed one that also lets this
  // file hear the lines the game prints while it judges a file.
  var pagePrint = Module.print;
  var listener = null;
  Object.defineProperty(Module, 'print', {
    configurable: true,
    enumerable: true,
    get: function () {
      return printLine;
    },
    set: function (print) {
      // The game's start copies Module's fields and puts them back.
      if (print !== printLine) pagePrint = print;
    },
  });
  function printLine(line) {
    if (listener) listener(line);
    if (pagePrint) pagePrint(line);
    else console.log(line);
  }

  // Tells the player what became of a Download or an Open: in the page's
  // save status (web/CONTRACT.md), else in the log.
  function tell(line) {
    var status = document.getElementById('save-status');
    if (status) status.textContent = line;
    else printLine(line);
  }

  // The game's file system, once brimdell.js has made it.
  function fileSystem() {
    if (typeof FS !== 'undefined') return FS;
    if (Module.FS) return Module.FS;
    throw new Error('the game has not started');
  }

  // What a failure of the storage means for the game's line.
  function answerFor(error) {
    var name = error && error.name;
    if (name === 'QuotaExceededError') return FULL;
    // A private window, or a browser told to keep nothing for the site.
    if (name === 'SecurityError' || name === 'InvalidStateError' || name === 'NotAllowedError')
      return REFUSED;
    return FAILED;
  }

  function openDatabase() {
    if (opening) return opening;
    opening = new Promise(function (resolve, reject) {
      if (!window.indexedDB) {
        reject(new DOMException('no storage for this page', 'SecurityError'));
        return;
      }
      var request = indexedDB.open(DATABASE, 1);
      request.onupgradeneeded = function () {
        request.result.createObjectStore(FILES);
      };
      request.onsuccess = function () {
        var database = request.result;
        // A newer page that changes the database's layout closes this one.
        database.onversionchange = function () {
          database.close();
          opening = null;
        };
        resolve(database);
      };
      request.onerror = function () {
        reject(request.error);
      };
    });
    // A refusal is not remembered: the next save asks again.
    opening.catch(function () {
      opening = null;
    });
    return opening;
  }

  // Runs `work` (returning a promise) while this tab alone may write.
  function asTheOnlyWriter(work) {
    if (navigator.locks && navigator.locks.request) return navigator.locks.request(WRITE_LOCK, work);
    // Without Web Locks the database still runs one writing transaction on
    // the store at a time, so saves follow one another whole.
    return work();
  }

  // Stores `bytes` as the record `name`; resolves once it is committed.
  function put(name, bytes) {
    return openDatabase().then(function (database) {
      return asTheOnlyWriter(function () {
        return new Promise(function (resolve, reject) {
          var transaction = database.transaction(FILES, 'readwrite', { durability: 'strict' });
          transaction.oncomplete = function () {
            resolve();
          };
          transaction.onabort = function () {
            reject(transaction.error || new DOMException('the save was not stored', 'AbortError'));
          };
          transaction.objectStore(FILES).put(bytes, name);
        });
      });
    });
  }

  // The stored record `name`, or undefined when there is none.
  function get(name) {
    return openDatabase().then(function (database) {
      return new Promise(function (resolve, reject) {
        var request = database.transaction(FILES, 'readonly').objectStore(FILES).get(name);
        request.onsuccess = function () {
          resolve(request.result);
        };
        request.onerror = function () {
          reject(request.error);
        };
      });
    });
  }

  // Asks the browser once to keep the site's storage when space runs low.
  function askToPersist() {
    if (persistenceAsked) return;
    persistenceAsked = true;
    if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(function () {});
  }

  function began() {
    savesOnTheirWay++;
  }

  function ended() {
    savesOnTheirWay = Math.max(0, savesOnTheirWay - 1);
  }

  // The game's requests. Each calls `answer` exactly once.
  function store(bytes, name, answer) {
    put(name, bytes).then(
      function () {
        askToPersist();
        answer(DONE);
      },
      function (error) {
        answer(answerFor(error));
      }
    );
  }

  function fetch(path, name, answer) {
    get(name).then(
      function (bytes) {
        if (bytes === undefined) {
          answer(MISSING);
          return;
        }
        try {
          fileSystem().writeFile(path, bytes);
          answer(DONE);
        } catch (error) {
          answer(FAILED);
        }
      },
      function (error) {
        answer(answerFor(error));
      }
    );
  }

  // "Download save": the stored save as a file named BrimdellSave.wld.
  function downloadSave() {
    return get(SAVE_NAME).then(
      function (bytes) {
        if (bytes === undefined) {
          tell('No save found');
          return;
        }
        var url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
        var link = document.createElement('a');
        link.href = url;
        link.download = SAVE_NAME;
        link.style.display = 'none';
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(function () {
          URL.revokeObjectURL(url);
        }, 60000);
      },
      function (error) {
        tell('Could not download the save (' + REASONS[answerFor(error)] + ')');
      }
    );
  }

  // "Open a save file…": the chosen file becomes the stored save once the
  // game's decoder takes it; a file it refuses leaves the stored save alone.
  function openSaveFile(file) {
    return file.arrayBuffer().then(function (buffer) {
      var bytes = new Uint8Array(buffer);
      var verdict = judgeOffered(bytes);
      if (!verdict.taken) {
        tell(verdict.line);
        return;
      }
      began();
      return put(SAVE_NAME, bytes)
        .then(
          function () {
            askToPersist();
            tell('The chosen save is in place; Load plays it');
          },
          function (error) {
            tell('Could not put the chosen save in place (' + REASONS[answerFor(error)] +
                 '); the previous save is kept');
          }
        )
        .then(ended, ended);
    });
  }

  // Whether the game's decoder takes `bytes` as a save, and the line it
  // printed (to the log too) when it does not.
  function judgeOffered(bytes) {
    var files;
    try {
      files = fileSystem();
      files.writeFile(OFFERED_PATH, bytes);
    } catch (error) {
      return { taken: false, line: 'The game is still starting; open the file again in a moment' };
    }
    var said = [];
    listener = function (line) {
      said.push(line);
    };
    var taken = false;
    try {
      taken = Module._brimdell_check_offered_save() === 1;
    } catch (error) {
      said.push('The game is still starting; open the file again in a moment');
    } finally {
      listener = null;
      try {
        files.unlink(OFFERED_PATH);
      } catch (error) {}
    }
    return { taken: taken, line: said.join(' ') };
  }

  window.addEventListener('beforeunload', function (event) {
    if (savesOnTheirWay === 0) return;
    // The browser asks the player whether to leave; the save goes on meanwhile.
    event.preventDefault();
    event.returnValue = '';
    return '';
  });

  // Binds the buttons (ids in web/CONTRACT.md) once the page is there.
  function bindButtons() {
    var download = document.getElementById('save-download');
    var open = document.getElementById('save-open');
    var chooser = document.getElementById('save-open-file');
    if (download) download.addEventListener('click', function () { downloadSave(); });
    if (open && chooser) {
      open.addEventListener('click', function () {
        chooser.value = '';
        chooser.click();
      });
    }
    if (chooser) {
      chooser.addEventListener('change', function () {
        if (chooser.files && chooser.files[0]) openSaveFile(chooser.files[0]);
      });
    }
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', bindButtons);
  else bindButtons();

  Module.brimdellSaves = {
    store: store,
    fetch: fetch,
    began: began,
    ended: ended,
    downloadSave: downloadSave,
    openSaveFile: openSaveFile,
    savesOnTheirWay: function () {
      return savesOnTheirWay;
    },
  };
})();
