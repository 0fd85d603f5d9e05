# OpenH264 and libyuv as targets every folder can link: the codec libraries
# In and Out, and the media pipeline's picture conversions.
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_check_modules(KEL_OPENH264 REQUIRED IMPORTED_TARGET GLOBAL openh264)
find_path(KEL_YUV_INCLUDE libyuv.h REQUIRED)
find_library(KEL_YUV_LIBRARY yuv REQUIRED)
add_library(kel_yuv INTERFACE)
target_include_directories(kel_yuv SYSTEM INTERFACE ${KEL_YUV_INCLUDE})
target_link_libraries(kel_yuv INTERFACE ${KEL_YUV_LIBRARY})
