// Screenshots: the framebuffer as an indexed PNG with the standard 16-colour palette.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/graphics.h"

namespace pk7 {

// Writes the screen; returns false (and says why in `error`) when the file cannot be written.
bool writePng(const std::filesystem::path& path, const Graphics& screen,
              std::string* error = nullptr);

// The same picture as writePng's file, in memory; empty when libpng fails.
std::string encodePng(const Graphics& screen);

// Reads a 640x480 PNG written by writePng (or any PNG whose colours are palette colours) back
// into palette numbers; nothing when it cannot be read or holds a colour outside the palette.
std::optional<Graphics> readPng(const std::filesystem::path& path);

}  // namespace pk7
