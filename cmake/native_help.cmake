# Writes an extension's help for its Octave-native form: the first comment
# block of its help file (IN), without the comment characters, as the string
# NATIVE_HELP in a header (OUT). Octave shows it as it shows the help of the
# .m file.
file(READ ${IN} content)
string(REPLACE "\r\n" "\n" content "${content}")
string(REGEX MATCH "^(%[^\n]*\n)+" block "${content}")
string(REGEX REPLACE "(^|\n)%" "\\1" text "${block}")
file(WRITE ${OUT} "static const char NATIVE_HELP[] = R\"native_help(${text})native_help\";\n")
