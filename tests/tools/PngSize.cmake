# cmake -D PNG=FILE -P PngSize.cmake: prints "PNG WIDTHxHEIGHT" for a PNG file
# and fails for anything else, so that a test can match the size it expects.
file(READ "${PNG}" header LIMIT 24 HEX)
string(SUBSTRING "${header}" 0 16 signature)
if(NOT signature STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "${PNG}: not a PNG file")
endif()
string(SUBSTRING "${header}" 32 8 width)
string(SUBSTRING "${header}" 40 8 height)
math(EXPR width "0x${width}")
math(EXPR height "0x${height}")
message("PNG ${width}x${height}")
