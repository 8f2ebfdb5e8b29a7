# A small looping "loading" clip: eight dots on a ring, one of them lit,
# turning once a second, on black, at the animation control's 121 x 105 size.
set(dots "")
foreach(i RANGE 0 7)
  math(EXPR deg "${i} * 45")
  string(APPEND dots
    "+lte(hypot(X-60-30*cos(${deg}*PI/180),Y-52-30*sin(${deg}*PI/180)),7)*(70+185*eq(mod(floor(T*8),8),${i}))")
endforeach()
execute_process(
  COMMAND ${FFMPEG} -y -loglevel error -f lavfi
          -i "nullsrc=s=121x105:r=16:d=1,format=gray,geq=lum='0${dots}'"
          -c:v mjpeg -q:v 3 -pix_fmt yuvj420p ${OUT}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ffmpeg could not make ${OUT}")
endif()
