#pragma once
// Shooting data as people read it: each field in the form photographers
// know ("35 mm", "1/250 s", "f/2.8", "ISO 400", "+0.7 EV"), and the one line
// the window shows under the preview, the fields present joined by " · ".
//
// Exposure times below a second that are a whole fraction of it (within
// 1 %) read "1/250 s", "1/2 s"; other times one decimal at most ("0.3 s",
// "1.3 s", "2 s", "30 s"). Focal lengths, apertures and compensation take
// one decimal at most, a trailing ".0" dropped. Texts pass through
// `visible_text`, so a control character in a recorded name shows as an
// escape instead of acting. Pure functions; any thread.
#include <functional>
#include <string>
#include <string_view>

#include "metadata/shooting_data.h"

namespace cull::metadata {

std::string focal_length_text(double mm);    // "35 mm", "5.8 mm"
std::string exposure_time_text(double s);    // "1/8000 s", "1/3 s", "0.3 s", "2 s"
std::string f_number_text(double f);         // "f/1.4", "f/22"
std::string iso_text(long long iso);         // "ISO 400"
std::string exposure_bias_text(double ev);   // "+0.7 EV", "-1 EV", "0 EV"
// "2017-07-18 15:31:30" from the ISO 8601 form kept in ShootingData: date and
// time to the second, without sub-seconds or offset.
std::string captured_text(std::string_view iso_8601);

// Camera, lens, focal length, exposure time, aperture, ISO, compensation and
// capture time, those present, joined by " · "; empty when none is.
std::string shooting_line(const ShootingData& data);

// The line as it fits in `max_width`, measured by `width` (a text's width in
// the caller's unit: pixels, characters). The camera and the decisive
// figures (shutter, aperture, ISO) stay longest: the lens gives way first,
// then the capture time, the compensation and the focal length. When the
// rest still does not fit, the camera's name is shortened with "…", then
// dropped, and only then is the line of figures cut at its end with "…".
// Empty when not even "…" fits.
std::string shooting_line_fitting(const ShootingData& data, int max_width,
                                  const std::function<int(std::string_view)>& width);

// Control characters (C0, DEL, C1) escaped as visible text, as the
// command-line tool shows names: \t \n \r \e, else \xNN, and \u00NN for C1.
// Assumes valid UTF-8 (what ShootingData holds).
std::string visible_text(std::string_view text);

}  // namespace cull::metadata
