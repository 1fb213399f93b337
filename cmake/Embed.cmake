# Writes the bytes of IN as a C++ array named NAME into OUT, with a lookup symbol.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" len)
math(EXPR size "${len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT} "#include <cstdint>\n#include <span>\n"
  "static const std::uint8_t data[] = {${bytes}};\n"
  "std::span<const std::uint8_t> embedded_${NAME}() { return {data, ${size}}; }\n")
