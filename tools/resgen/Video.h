#pragma once
#include <cairo.h>

#include <string>

namespace resgen {

// The gallery's moving background: a seamless loop of `seconds` at `fps`, H.264 in MP4,
// encoded with fixed settings on one thread. Returns an empty string on success, else why not.
// `poster` (optional) receives a copy of the first frame for the contact sheet.
std::string writeBackgroundVideo(const std::string& path, int width, int height, int fps,
                                 double seconds, cairo_surface_t** poster);

}  // namespace resgen
