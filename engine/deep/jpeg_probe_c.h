/* Decodes a JPEG stream handed over in units (one cluster, or one 4 KiB
 * piece, each) with libjpeg at 1/8 scale, and says whether it is whole and
 * where it stopped being valid. C, because libjpeg leaves an error or a
 * warning by longjmp: the jump lands in this file and passes no C++ frame. */
#ifndef BW_JPEG_PROBE_C_H
#define BW_JPEG_PROBE_C_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum bw_probe_outcome {
  BW_PROBE_VALID = 0,       /* every row decoded and the end marker read, no warning */
  BW_PROBE_CORRUPT = 1,     /* libjpeg warned of corrupt data: the valid data end there */
  BW_PROBE_OUT_OF_DATA = 2, /* the units ran out before the end marker */
  BW_PROBE_FAILED = 3,      /* libjpeg gave up: bad header, unsupported, memory limit */
  BW_PROBE_STOPPED = 4      /* the row callback asked to stop */
};

enum { BW_PROBE_MESSAGE_LENGTH = 200 };

typedef struct bw_probe_position {
  size_t unit;                      /* unit being read (unit_count when all were used) */
  size_t unit_offset;               /* bytes of that unit consumed */
  unsigned long long stream_offset; /* bytes consumed from the stream's start */
  unsigned imcu_row;                /* rows of MCUs completed in the current scan */
  int scan;                         /* start-of-scan markers seen */
} bw_probe_position;

typedef struct bw_probe_frame {
  unsigned width, height, components;
  int progressive, arithmetic;
  unsigned restart_interval;                               /* in MCUs, 0 when none */
  unsigned mcus_per_row;                                   /* of an interleaved scan */
  unsigned imcu_rows;                                      /* rows of MCUs in the frame */
  unsigned imcu_height;                                    /* pixel rows per row of MCUs */
  unsigned output_width, output_height, output_components; /* the 1/8-scale picture */
  int header_read; /* 0 when libjpeg did not get through the header */
} bw_probe_frame;

/* One row of the 1/8-scale picture; returns non-zero to stop decoding. */
typedef int (*bw_probe_row_fn)(void* context, const unsigned char* row, unsigned row_index,
                               unsigned width, unsigned components);

typedef struct bw_probe_request {
  const unsigned char* const* unit_data;
  const size_t* unit_size;
  size_t unit_count;
  long max_memory;        /* bytes libjpeg may allocate for its buffers */
  int max_scans;          /* more scans than this fail the picture */
  bw_probe_row_fn on_row; /* may be NULL */
  void* row_context;
  /* Optional, unit_count entries each: the rows of MCUs completed and the
   * scan number when libjpeg asked for unit i; (unsigned)-1 and -1 for units
   * it never asked for. */
  unsigned* imcu_row_at_unit;
  int* scan_at_unit;
  /* Non-zero: rows come at full scale, in the file's own colour (YCbCr stays
   * YCbCr, chroma repeated, not smoothed), and only rows [first_row,
   * end_row) reach on_row; the others are decoded without being built. */
  int full_scale;
  unsigned first_row, end_row;
} bw_probe_request;

typedef struct bw_probe_result {
  int outcome;
  int message_code; /* libjpeg's code of the warning or error, -1 when none */
  char message[BW_PROBE_MESSAGE_LENGTH];
  bw_probe_position stop; /* behind the end marker when valid */
  bw_probe_frame frame;
  size_t units_read;
  /* Valid pictures only: 0 when a progressive picture's scans left some
   * coefficient without its last bits (its end marker came before its last
   * scans, which libjpeg does not warn of); 1 otherwise. */
  int coefficients_complete;
} bw_probe_result;

void bw_probe_jpeg(const bw_probe_request* request, bw_probe_result* result);

#ifdef __cplusplus
}
#endif

#endif
