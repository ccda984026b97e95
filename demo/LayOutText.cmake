# Copies one text file of the program folder from its UTF-8 source to the GB2312 code page with
# CR LF line ends. A character outside GB2312 fails the build instead of being dropped.
#   cmake -DIN=<source> -DOUT=<target> -DICONV=<iconv program> -P LayOutText.cmake
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
get_filename_component(dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
file(WRITE "${OUT}.utf8" "${text}")
execute_process(COMMAND "${ICONV}" -f UTF-8 -t GB2312 "${OUT}.utf8"
  OUTPUT_FILE "${OUT}.tmp" RESULT_VARIABLE rc ERROR_VARIABLE err)
file(REMOVE "${OUT}.utf8")
if(NOT rc EQUAL 0)
  file(REMOVE "${OUT}.tmp")
  message(FATAL_ERROR "${IN} is not convertible to GB2312: ${err}")
endif()
file(RENAME "${OUT}.tmp" "${OUT}")
