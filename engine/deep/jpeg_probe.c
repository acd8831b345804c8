/*
 * Decodes a JPEG stream handed over as an ordered list of byte units with libjpeg, and records how
 * far valid data reach. bw_probe_jpeg installs three callback sets before reading the header:
 * error handlers, a source manager and a progress monitor. The error handlers turn every fatal
 * error, corrupt-data warning or exhausted input into a longjmp back into bw_probe_jpeg. Before
 * jumping, they fill `result` with the outcome, a message and the position from note_position. The
 * source manager feeds one unit per fill. It tracks which unit sits in libjpeg's buffer, so that a
 * stop can be placed at a unit offset and a stream offset.
 */
#include <limits.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include "engine/deep/jpeg_probe_c.h"

/* jpeglib.h needs size_t and FILE declared before it. */
#include <jpeglib.h>

/* Puts libjpeg's public error manager first, so that `common->err` can be cast back to reach the
   jump buffer and the result. */
typedef struct probe_errors {
  struct jpeg_error_mgr pub;
  jmp_buf jump;
  bw_probe_result* result;
} probe_errors;

/* Puts the public source manager first, so that `info->src` casts back to it. fed_before plus the
   bytes consumed from current_unit give the stream offset. */
typedef struct probe_source {
  struct jpeg_source_mgr pub;
  const bw_probe_request* request;
  bw_probe_result* result;
  size_t next_unit;              /* the unit the next fill hands over */
  size_t current_unit;           /* the unit in the buffer now */
  unsigned long long fed_before; /* stream bytes in the units before current_unit */
} probe_source;

typedef struct probe_progress {
  struct jpeg_progress_mgr pub;
  int max_scans;
} probe_progress;

static const JOCTET kFakeEnd[2] = {0xFF, JPEG_EOI};

/* Works out the unit offset as the unit's size minus what is still buffered. For example, a
   4096-byte unit with 1000 bytes left gives 3096. Once all units are used, current_unit equals
   unit_count and the offset stays at fed_before. */
static void note_position(j_decompress_ptr info, bw_probe_position* position) {
  const probe_source* source = (const probe_source*)info->src;
  position->unit = source->current_unit;
  position->unit_offset = 0;
  position->stream_offset = source->fed_before;
  if (source->current_unit < source->request->unit_count) {
    const size_t size = source->request->unit_size[source->current_unit];
    const size_t left = info->src->bytes_in_buffer;
    /* Clamps to the unit size when more bytes are buffered than the unit holds. */
    position->unit_offset = left <= size ? size - left : size;
    position->stream_offset += position->unit_offset;
  }
  position->imcu_row = info->input_iMCU_row;
  position->scan = info->input_scan_number;
}

static void stop_with(j_common_ptr common, int outcome) {
  probe_errors* errors = (probe_errors*)common->err;
  bw_probe_result* result = errors->result;
  result->outcome = outcome;
  /* Running out of data has no libjpeg message code, so -1 marks it. */
  result->message_code = outcome == BW_PROBE_OUT_OF_DATA ? -1 : common->err->msg_code;
  if (outcome == BW_PROBE_OUT_OF_DATA)
    snprintf(result->message, sizeof result->message, "%s", "the data end before the picture");
  else
    (*common->err->format_message)(common, result->message);
  /* The position is only recorded for a decompressor, because note_position reads decompression
     fields. */
  if (common->is_decompressor) note_position((j_decompress_ptr)common, &result->stop);
  longjmp(errors->jump, 1);
}

static void on_error(j_common_ptr common) { stop_with(common, BW_PROBE_FAILED); }

/* Every corrupt-data warning ends the valid data; trace messages are ignored. */
static void on_message(j_common_ptr common, int level) {
  /* Negative levels are warnings, and non-negative levels are trace output. */
  if (level < 0) stop_with(common, BW_PROBE_CORRUPT);
}

/* Called by libjpeg as it goes. Once the scan count passes max_scans, the probe fails with a
   position, the same way an error does. */
static void on_progress(j_common_ptr common) {
  const probe_progress* progress = (const probe_progress*)common->progress;
  if (common->is_decompressor &&
      ((j_decompress_ptr)common)->input_scan_number > progress->max_scans) {
    probe_errors* errors = (probe_errors*)common->err;
    errors->result->outcome = BW_PROBE_FAILED;
    errors->result->message_code = -1;
    snprintf(errors->result->message, sizeof errors->result->message, "more than %d scans",
             progress->max_scans);
    note_position((j_decompress_ptr)common, &errors->result->stop);
    longjmp(errors->jump, 1);
  }
}

static void source_init(j_decompress_ptr info) { (void)info; }

/* Adds the whole of the previous unit to fed_before, because libjpeg only refills after using up
   the buffer. It then hands over the next non-empty unit. For each unit asked for, including empty
   ones, it records the MCU row and the scan at that moment. */
static boolean source_fill(j_decompress_ptr info) {
  probe_source* source = (probe_source*)info->src;
  const bw_probe_request* request = source->request;
  if (source->current_unit < request->unit_count)
    source->fed_before += request->unit_size[source->current_unit];
  while (source->next_unit < request->unit_count) {
    const size_t unit = source->next_unit++;
    source->result->units_read = source->next_unit;
    if (request->imcu_row_at_unit) request->imcu_row_at_unit[unit] = info->input_iMCU_row;
    if (request->scan_at_unit) request->scan_at_unit[unit] = info->input_scan_number;
    source->current_unit = unit;
    if (request->unit_size[unit] == 0) continue;
    source->pub.next_input_byte = request->unit_data[unit];
    source->pub.bytes_in_buffer = request->unit_size[unit];
    return TRUE;
  }
  /* With no units left, the stop is placed past the last unit and the probe ends as out of data.
     The jump means libjpeg never sees FALSE. */
  source->current_unit = request->unit_count;
  source->pub.next_input_byte = kFakeEnd;
  source->pub.bytes_in_buffer = 0;
  stop_with((j_common_ptr)info, BW_PROBE_OUT_OF_DATA);
  return FALSE; /* not reached */
}

static void source_skip(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  /* A skip longer than the buffer empties it and refills, unit by unit. If the units run out
     mid-skip, the refill jumps away. */
  while ((size_t)count > info->src->bytes_in_buffer) {
    count -= (long)info->src->bytes_in_buffer;
    info->src->bytes_in_buffer = 0;
    source_fill(info);
  }
  info->src->next_input_byte += count;
  info->src->bytes_in_buffer -= (size_t)count;
}

static void source_term(j_decompress_ptr info) { (void)info; }

/* Derives the MCU layout from the largest sampling factors. For example, width 100 with max_h 2
   gives (100+15)/16 = 7 MCUs per row. Height 50 with max_v 2 gives iMCU rows of 16 pixels, and 4
   of them. */
static void note_frame(j_decompress_ptr info, bw_probe_frame* frame) {
  int c;
  frame->header_read = 1;
  frame->width = info->image_width;
  frame->height = info->image_height;
  frame->components = (unsigned)info->num_components;
  frame->progressive = info->progressive_mode ? 1 : 0;
  frame->arithmetic = info->arith_code ? 1 : 0;
  frame->restart_interval = info->restart_interval;
  {
    int max_h = 1, max_v = 1;
    for (c = 0; c < info->num_components; ++c) {
      if (info->comp_info[c].h_samp_factor > max_h) max_h = info->comp_info[c].h_samp_factor;
      if (info->comp_info[c].v_samp_factor > max_v) max_v = info->comp_info[c].v_samp_factor;
    }
    if (info->num_components == 1) max_h = max_v = 1; /* a lone component is not interleaved */
    frame->mcus_per_row = (info->image_width + 8u * (unsigned)max_h - 1) / (8u * (unsigned)max_h);
    frame->imcu_height = 8u * (unsigned)max_v;
    frame->imcu_rows = (info->image_height + frame->imcu_height - 1) / frame->imcu_height;
  }
}

/* Kept free of anything that must be cleaned up other than `info`: every
 * error and warning leaves through longjmp into this function. */
void bw_probe_jpeg(const bw_probe_request* request, bw_probe_result* result) {
  struct jpeg_decompress_struct info;
  probe_errors errors;
  probe_source source;
  probe_progress progress;
  JSAMPARRAY row;

  /* Clears the result, so that a jump before the header leaves header_read at 0 and the message
     empty. */
  memset(result, 0, sizeof *result);
  result->message_code = -1;
  /* Filling with 0xFF bytes leaves (unsigned)-1 and -1 for every unit that is never asked for. */
  if (request->imcu_row_at_unit)
    memset(request->imcu_row_at_unit, 0xFF, request->unit_count * sizeof(unsigned));
  if (request->scan_at_unit) memset(request->scan_at_unit, 0xFF, request->unit_count * sizeof(int));

  /* Zeroed before setjmp, so that destroying it after a jump out of jpeg_create_decompress acts on
     a known state. */
  memset(&info, 0, sizeof info);
  info.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = on_error;
  errors.pub.emit_message = on_message;
  errors.result = result;
  /* After a jump only `info` (as libjpeg's own examples do) and `result` are used. */
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = request->max_memory;

  memset(&source, 0, sizeof source);
  source.request = request;
  source.result = result;
  /* Until the first fill, a stop reports unit_count with no bytes consumed. */
  source.current_unit = request->unit_count; /* nothing in the buffer yet */
  source.pub.init_source = source_init;
  source.pub.fill_input_buffer = source_fill;
  source.pub.skip_input_data = source_skip;
  source.pub.resync_to_restart = jpeg_resync_to_restart;
  source.pub.term_source = source_term;
  info.src = &source.pub;

  progress.pub.progress_monitor = on_progress;
  /* A max_scans of zero or less removes the limit. */
  progress.max_scans = request->max_scans > 0 ? request->max_scans : INT_MAX;
  info.progress = &progress.pub;

  jpeg_read_header(&info, TRUE);
  note_frame(&info, &result->frame);
  /* Without fancy upsampling, chroma is repeated rather than interpolated, and block smoothing is
     off too. */
  info.do_fancy_upsampling = FALSE;
  info.do_block_smoothing = FALSE;
  if (request->full_scale) {
    info.dct_method = JDCT_ISLOW;
    /* Keeps YCbCr instead of converting to RGB, so rows come in the file's own colour. */
    if (info.jpeg_color_space == JCS_YCbCr) info.out_color_space = JCS_YCbCr;
  } else {
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    if (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_GRAYSCALE ||
        info.jpeg_color_space == JCS_RGB)
      info.out_color_space = JCS_GRAYSCALE; /* the brightness is all the checks look at */
  }
  jpeg_start_decompress(&info);
  result->frame.output_width = info.output_width;
  result->frame.output_height = info.output_height;
  result->frame.output_components = (unsigned)info.output_components;
  /* A single output row, taken from the image pool and released when `info` is destroyed. */
  row = (*info.mem->alloc_sarray)((j_common_ptr)&info, JPOOL_IMAGE,
                                  info.output_width * (JDIMENSION)info.output_components, 1);
  while (info.output_scanline < info.output_height) {
    const unsigned index = info.output_scanline;
    /* Rows before first_row are skipped in one call, without being built. */
    if (request->full_scale && index < request->first_row) {
      jpeg_skip_scanlines(&info, request->first_row - index);
      continue;
    }
    /* Skipping to the very end would take the end marker as read without
     * decoding what comes before it: the last row is read. */
    if (request->full_scale && index >= request->end_row && info.output_height - index > 1) {
      jpeg_skip_scanlines(&info, info.output_height - index - 1);
      continue;
    }
    if (jpeg_read_scanlines(&info, row, 1) != 1) break;
    /* The last row read after end_row is only decoded to reach the end marker and does not go to
       on_row. */
    if (request->full_scale && index >= request->end_row) continue;
    if (request->on_row && request->on_row(request->row_context, row[0], index, info.output_width,
                                           (unsigned)info.output_components)) {
      result->outcome = BW_PROBE_STOPPED;
      note_position(&info, &result->stop);
      jpeg_destroy_decompress(&info);
      return;
    }
  }
  /* A progressive picture is read whole before its first row (the
   * coefficients of every scan are kept): which bits each scan brought is
   * known here, and gone once the decompression is finished. */
  result->coefficients_complete = 1;
  /* In a progressive picture, a non-zero coef_bits entry means the coefficient still lacks bits:
     either its lowest bits never came, or it got no scan at all. */
  if (info.progressive_mode && info.coef_bits) {
    for (int c = 0; c < info.num_components; ++c)
      for (int k = 0; k < DCTSIZE2; ++k)
        if (info.coef_bits[c][k] != 0) result->coefficients_complete = 0;
  }
  jpeg_finish_decompress(&info);
  result->outcome = BW_PROBE_VALID;
  /* After jpeg_finish_decompress has read the end marker, the stop lies behind it. */
  note_position(&info, &result->stop);
  jpeg_destroy_decompress(&info);
}
