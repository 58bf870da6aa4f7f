# cmake -DIN=<file> -DOUT=<file.cpp> -DSYMBOL=<name> -DSIZE_SYMBOL=<name> -P embed-bytes.cmake
# Writes a C++ source defining `const unsigned char <SYMBOL>[]` with the
# file's bytes and `const int <SIZE_SYMBOL>` with their number.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp"
  "// Generated from ${IN}; do not edit.\n"
  "extern const unsigned char ${SYMBOL}[];\n"
  "extern const int ${SIZE_SYMBOL};\n"
  "alignas(16) const unsigned char ${SYMBOL}[] = {\n${bytes}\n};\n"
  "const int ${SIZE_SYMBOL} = ${size};\n")
file(RENAME "${OUT}.tmp" "${OUT}")
