#include "metadata/jpeg_header_check.h"

#include <setjmp.h>
#include <stdio.h>
#include <string.h>

/* jpeglib.h needs FILE from stdio.h first. */
#include <jpeglib.h>

/* The decoder reports fatal errors through error_exit, which must not return:
   it jumps back to the check. */
struct bw_jpeg_error_manager {
  struct jpeg_error_mgr base;
  jmp_buf jump;
};

static void bw_jpeg_error_exit(j_common_ptr info) {
  struct bw_jpeg_error_manager* manager = (struct bw_jpeg_error_manager*)info->err;
  longjmp(manager->jump, 1);
}

/* Warnings and traces are neither printed nor fatal. */
static void bw_jpeg_emit_message(j_common_ptr info, int level) {
  (void)info;
  (void)level;
}

static void bw_jpeg_output_message(j_common_ptr info) { (void)info; }

int bw_jpeg_header_readable(const unsigned char* data, size_t size) {
  struct jpeg_decompress_struct decoder;
  struct bw_jpeg_error_manager errors;
  volatile int readable = 0;
  if (data == NULL || size == 0) return 0;
  memset(&decoder, 0, sizeof decoder);
  decoder.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = bw_jpeg_error_exit;
  errors.base.emit_message = bw_jpeg_emit_message;
  errors.base.output_message = bw_jpeg_output_message;
  if (setjmp(errors.jump) == 0) {
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, data, (unsigned long)size);
    readable = jpeg_read_header(&decoder, TRUE) == JPEG_HEADER_OK;
  }
  jpeg_destroy_decompress(&decoder);
  return readable;
}
