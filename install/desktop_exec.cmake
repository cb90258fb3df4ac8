# Writes a program's path as the desktop-entry format wants it in Exec=: in
# double quotes when it holds a reserved character (a space, a quote, a dollar
# and the like), with ", `, $ and \ escaped inside the quotes, every backslash
# doubled once more for the string value, and % doubled for the field codes.
function(quote_desktop_exec path out)
  if(path MATCHES "[\n\r]")
    message(FATAL_ERROR "A desktop entry cannot start a program whose path holds a line break: ${path}")
  endif()
  set(value "${path}")
  if(path MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "`" "\\`" value "${value}")
    string(REPLACE "$" "\\$" value "${value}")
    set(value "\"${value}\"")
  endif()
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "%" "%%" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
