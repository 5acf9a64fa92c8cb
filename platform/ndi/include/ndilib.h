// NDI layer: source discovery and video senders, confined to this machine.
//
// A sender announces itself in a local registry, one small file per sender in
// $XDG_RUNTIME_DIR/orlivex-ndi/ (the configuration folder's "ndi/" when the variable is
// unset), holding its name and an address text naming this machine and the sending
// process. The announcements of a process go when it ends; a finder lists those whose
// process is alive. Frames handed to a sender are accepted and never read after the
// call returns: nothing leaves the machine.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "ymtypes.h"

typedef struct NDIlib_find_opaque* NDIlib_find_instance_t;
typedef struct NDIlib_send_opaque* NDIlib_send_instance_t;

// "Synthesise a timecode": the largest signed 64-bit number.
#define NDIlib_send_timecode_synthesize INT64_MAX

typedef enum NDIlib_FourCC_video_type_e {
  NDIlib_FourCC_video_type_BGRX = 0x58524742  // 'B','G','R','X' in memory order
} NDIlib_FourCC_video_type_e;

typedef enum NDIlib_frame_format_type_e {
  NDIlib_frame_format_type_progressive = 1
} NDIlib_frame_format_type_e;

typedef struct NDIlib_find_create_t {
  bool show_local_sources;  // every source of this layer is local
  const char* p_groups;     // null: no groups
  const char* p_extra_ips;  // null: no extra addresses
} NDIlib_find_create_t;

typedef struct NDIlib_source_t {
  const char* p_ndi_name;
  const char* p_url_address;
} NDIlib_source_t;

typedef struct NDIlib_send_create_t {
  const char* p_ndi_name;
  const char* p_groups;
  bool clock_video;
  bool clock_audio;
} NDIlib_send_create_t;

typedef struct NDIlib_metadata_frame_t {
  int length;  // 0: the text's own length
  int64_t timecode;
  const char* p_data;
} NDIlib_metadata_frame_t;

typedef struct NDIlib_video_frame_v2_t {
  int xres;
  int yres;
  NDIlib_FourCC_video_type_e FourCC;
  int frame_rate_N;
  int frame_rate_D;
  float picture_aspect_ratio;  // 0: width / height
  NDIlib_frame_format_type_e frame_format_type;
  int64_t timecode;
  const uint8_t* p_data;
  int line_stride_in_bytes;
  const char* p_metadata;
  int64_t timestamp;
} NDIlib_video_frame_v2_t;

// True on a processor the layer runs on.
YM_API bool NDIlib_is_supported_CPU(void);
// True once the library is ready; it stays ready for the rest of the process.
YM_API bool NDIlib_initialize(void);

// A finder over the registry; null when the settings are null or the registry folder
// cannot be made.
YM_API NDIlib_find_instance_t NDIlib_find_create2(const NDIlib_find_create_t* settings);
// The sources announced now (none without show_local_sources), sorted by name; *count
// receives their number. The array and its texts stay valid until the next call on the
// finder or its destruction. The layer does not wait: timeoutMs is accepted and unused.
YM_API const NDIlib_source_t* NDIlib_find_get_sources(NDIlib_find_instance_t finder, uint32_t* count,
                                                      uint32_t timeoutMs);
YM_API void NDIlib_find_destroy(NDIlib_find_instance_t finder);

// A sender announced under its name; null for a missing or empty name, when the library
// is not initialised or when the announcement cannot be written. It lives to the end
// of the process.
YM_API NDIlib_send_instance_t NDIlib_send_create(const NDIlib_send_create_t* settings);
YM_API void NDIlib_send_add_connection_metadata(NDIlib_send_instance_t sender, const NDIlib_metadata_frame_t* frame);
YM_API void NDIlib_send_send_video_v2(NDIlib_send_instance_t sender, const NDIlib_video_frame_v2_t* frame);
