// Runs before the game starts, on the page and in every worker: gives the
// game its working folder, /brimdell, holding data/arial.ttf fetched from the
// site. The save itself lives in the page's storage (saves.js), not here.
// Not on workers: they share the page's files.
if (typeof ENVIRONMENT_IS_PTHREAD === 'undefined' || !ENVIRONMENT_IS_PTHREAD) {
  Module.preRun = [].concat(Module.preRun || [], function () {
    var folder = '/brimdell';
    try { FS.mkdir(folder); } catch (e) { /* made already, or a mount */ }
    try { FS.mkdir(folder + '/data'); } catch (e) { /* there already */ }
    FS.chdir(folder);
    addRunDependency('brimdell-font');
    var url = Module.locateFile ? Module.locateFile('data/arial.ttf', '') : 'data/arial.ttf';
    fetch(url).then(function (response) {
      if (!response.ok) throw new Error(url + ': ' + response.status);
      return response.arrayBuffer();
    }).then(function (bytes) {
      FS.writeFile(folder + '/data/arial.ttf', new Uint8Array(bytes));
    }).catch(function (error) {
      // The game says itself that it found no font, and quits.
      err('Could not fetch the font: ' + error);
    }).finally(function () {
      removeRunDependency('brimdell-font');
    });
  });
}
