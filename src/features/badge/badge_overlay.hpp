#pragma once
// The unread count as a picture of its own: a red disc with the count in white, for the small
// icon Windows lays over the taskbar button. Drawn at any size, so each DPI gets pixels made
// for it rather than a scaled copy.
#include <cstdint>
#include <string>
#include <vector>

namespace mvn::badge {

// The text on the disc: the count, "99+" above 99; empty for 0.
std::string overlay_text(int count);

// What a screen reader says for the overlay: "12 条未读消息" (the full count, also above 99).
std::string overlay_description(int count);

// size × size straight RGBA pixels, rows from the top: the disc filling the square, the text
// centred on it, transparent around it. Nothing (all transparent) for 0 or a size below 8.
std::vector<std::uint8_t> draw_overlay(int count, int size);

}  // namespace mvn::badge
