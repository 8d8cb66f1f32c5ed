# Runs at install time (cmake --install): writes the desktop file with the
# program's path under the prefix of this install, then installs it, so that
# DESTDIR and the install manifest treat it as every other file.
# QV_DESKTOP_TEMPLATE: the desktop file with @QV_EXEC@ for the program;
# QV_DESKTOP_STAGE: a folder of the build where the written file waits.
set(program "${CMAKE_INSTALL_PREFIX}/bin/QuarvelViewer")
if(program MATCHES "[\n\r]")
  message(FATAL_ERROR "A desktop file cannot name a program whose path holds a line break: ${program}")
endif()
# The desktop entry's rules: an argument holding a reserved character is
# quoted, and inside the quotes '"', '`', '$' and '\' take a backslash; the
# string type then doubles every backslash, and a literal '%' is written '%%'.
set(exec "${program}")
if(exec MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
  string(REPLACE "\\" "\\\\" exec "${exec}")
endif()
string(REPLACE "%" "%%" exec "${exec}")
set(QV_EXEC "${exec}")
configure_file("${QV_DESKTOP_TEMPLATE}" "${QV_DESKTOP_STAGE}/quarvel-viewer.desktop" @ONLY)
file(INSTALL "${QV_DESKTOP_STAGE}/quarvel-viewer.desktop"
     DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
