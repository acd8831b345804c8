#pragma once
/* Whether a JPEG decoder can read the header of the JPEG stream in `data`.
   Plain C so that the decoder's error jump crosses no C++ object. */
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

int bw_jpeg_header_readable(const unsigned char* data, size_t size);

#ifdef __cplusplus
}
#endif
