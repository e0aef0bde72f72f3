#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/assetgen/music/XmWriter.h"

// The text notation the song is written in. A track is a sequence of items separated by
// spaces; each event fills one or more rows of one channel.
//
//   C5  F#4  Bb3     a note with the current instrument (octave 0..7)
//   A4m  F4M         a chord played as an arpeggio on every row it lasts:
//                    m minor (037), M major (047), 7 dominant seventh (04A), s sus4 (057), o octave and fifth (07C)
//   k  s  h ...      a drum: the kit maps each lower-case letter to an instrument and note
//   -                nothing new: the row is left empty (a held note rings on)
//   ^                key off
//   :N               suffix: the event lasts N rows (otherwise the default length)
//   ,MOD             suffix: a command on the event's first row
//   ;MOD             suffix: a command on every row of the event where that column is free
//   MOD              vNN volume 0..64, pX panning X*16, uX / dX fine volume up / down by X,
//                    or an effect: one character 0-9/A-Z and two hex digits (447, A0F, E93)
//   @N               default length for the events that follow
//   $name            instrument for the notes that follow
//   ( ... )xN        the group N times
//   {name}           a phrase; {name+N} / {name-N} transposed, {name>N} delayed by N rows
//                    (the last N rows fall away, so the length stays)
//   |                a bar line, for the eye only
//
// A note whose first row carries tone portamento (3xx or 5xy) has no instrument, so it
// slides on from the sounding note instead of starting the envelope again.

struct DrumHit {
    std::string instrument;
    int note;  // 1..96
};

struct Notation {
    std::map<std::string, std::string> phrases;
    std::map<std::string, int> instruments;  // name -> 1-based instrument number
    std::map<char, DrumHit> drums;
};

// Parses one track. On failure returns false with a message naming the item at fault.
bool parseTrack(const std::string& text, const Notation& notation, std::vector<XmCell>& cells, std::string& error);

// The cell note (1..96) of a name like "C4", "F#2" or "Bb5"; 0 when it is not a note.
int noteNumber(const std::string& name);
