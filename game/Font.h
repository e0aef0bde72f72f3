#pragma once

// The characters of the font's first 46 cells, in reading order: everything
// a text or a typed name can hold.
constexpr char FONT_CHARACTERS[] = "0123456789abcdefghijklmnopqrstuvwxyz!?., :/)-+";
