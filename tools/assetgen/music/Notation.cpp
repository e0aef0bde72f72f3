/*
 * Translates the text notation of one track into a list of XM cells, one per row. The text is cut
 * into tokens, which the parser walks in order while it keeps the current instrument and default
 * length. Groups recurse over the same tokens, while phrases are looked up by name and parsed as
 * texts of their own. The remaining tokens become events, which append one or more cells. The
 * first fault stores a message and the false result passes up through all the levels.
 */
#include "tools/assetgen/music/Notation.h"

#include <cctype>
#include <cstdlib>

namespace {

// Ends the recursion of a phrase that names itself, directly or through others. Sixteen levels
// below the track are allowed; groups do not count.
const int MAX_PHRASE_DEPTH = 16;

// What "$name" and "@N" set for the items after them. Instrument 0 means none chosen yet, which a
// plain note refuses.
struct State {
    int instrument = 0;
    int length = 1;
};

// A command for one cell column: the volume column or the effect column.
struct Mod {
    // Chooses the column: when true, number and param count; when false, only volume does.
    bool effect = false;
    uint8_t volume = 0, number = 0, param = 0;
};

bool isNumber(const std::string& s) {
    // Four digits at most keep the atoi calls on accepted text far from overflow.
    if (s.empty() || s.size() > 4) return false;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads three forms. "C40" is effect 12 with parameter 0x40; "v40" sets volume 40, stored as 0x38;
// and "p8", "u4" and "d4" set panning or slide the volume finely up or down, stored as 0xC8, 0x94
// and 0x84. Case matters: "v40" also has three characters and would be taken for an effect if
// lower case were allowed there.
bool parseMod(const std::string& s, Mod& mod) {
    if (s.size() == 3 && (std::isdigit(static_cast<unsigned char>(s[0])) || (s[0] >= 'A' && s[0] <= 'Z')) &&
        hexDigit(s[1]) >= 0 && hexDigit(s[2]) >= 0) {
        mod.effect = true;
        mod.number =
            static_cast<uint8_t>(std::isdigit(static_cast<unsigned char>(s[0])) ? s[0] - '0' : s[0] - 'A' + 10);
        mod.param = static_cast<uint8_t>(hexDigit(s[1]) * 16 + hexDigit(s[2]));
        return true;
    }
    if (s.size() >= 2 && s[0] == 'v' && isNumber(s.substr(1))) {
        const int v = std::atoi(s.c_str() + 1);
        if (v > 64) return false;
        mod.volume = static_cast<uint8_t>(0x10 + v);
        return true;
    }
    const int base = s.size() == 2 ? (s[0] == 'p' ? 0xC0 : s[0] == 'u' ? 0x90 : s[0] == 'd' ? 0x80 : -1) : -1;
    if (base < 0 || hexDigit(s[1]) < 0) return false;
    mod.volume = static_cast<uint8_t>(base + hexDigit(s[1]));
    return true;
}

// Arpeggio parameters hold two intervals in semitones, one per hex digit: 0x37 adds a minor third
// and a fifth. The seventh chord, 0x4A, leaves out the fifth, as only two added notes fit.
int chordArpeggio(char suffix) {
    switch (suffix) {
        case 'm': return 0x37;
        case 'M': return 0x47;
        case '7': return 0x4A;
        case 's': return 0x57;
        case 'o': return 0x7C;
        default: return -1;
    }
}

std::vector<std::string> tokenize(const std::string& text) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Bar lines separate tokens like spaces do and are not checked against the row count.
        if (std::isspace(static_cast<unsigned char>(c)) || c == '|') {
            ++i;
        } else if (c == '(') {
            tokens.push_back("(");
            ++i;
        } else if (c == '{') {
            const size_t end = text.find('}', i);
            // Without a closing brace the token takes the rest of the text, and phrase() then
            // reports it as unclosed.
            const size_t stop = end == std::string::npos ? text.size() : end + 1;
            tokens.push_back(text.substr(i, stop - i));
            i = stop;
        } else {
            // Starting one past i takes at least one character, so the loop moves on whatever the
            // text holds.
            size_t j = i + 1;
            while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j])) && text[j] != '(' &&
                   text[j] != ')' && text[j] != '{' && text[j] != '|') {
                ++j;
            }
            if (c == ')') {  // ")xN" closes a group
                while (j < text.size() && std::isalnum(static_cast<unsigned char>(text[j]))) ++j;
            }
            tokens.push_back(text.substr(i, j - i));
            i = j;
        }
    }
    return tokens;
}

class Parser {
public:
    Parser(const Notation& notation, std::string& error) : notation_(notation), error_(error) {}

    // State is passed by value: a phrase starts with its caller's instrument and length, but what
    // it changes ends with it. A group shares the state by reference, so its changes last.
    bool parseText(const std::string& text, State state, std::vector<XmCell>& out, int depth) {
        const std::vector<std::string> tokens = tokenize(text);
        size_t pos = 0;
        int repeat = 0;
        if (!parseItems(tokens, pos, state, out, depth, repeat)) return false;
        // A count left over here means that a group end stopped the parse with no group open.
        if (repeat) return fail("')' without '('");
        return true;
    }

private:
    bool fail(const std::string& message) {
        error_ = message;
        return false;
    }

    // Parses up to the end or a closing ")xN", whose count goes into `repeat`.
    bool parseItems(const std::vector<std::string>& tokens, size_t& pos, State& state, std::vector<XmCell>& out,
                    int depth, int& repeat) {
        while (pos < tokens.size()) {
            const std::string& t = tokens[pos++];
            if (t[0] == ')') {
                // A count of 0 is refused because callers read 0 as "no group end seen".
                if (t.size() < 3 || t[1] != 'x' || !isNumber(t.substr(2)) || std::atoi(t.c_str() + 2) < 1) {
                    return fail("bad group end '" + t + "'");
                }
                repeat = std::atoi(t.c_str() + 2);
                return true;
            }
            if (t == "(") {
                std::vector<XmCell> group;
                int count = 0;
                if (!parseItems(tokens, pos, state, group, depth, count)) return false;
                if (!count) return fail("'(' without ')xN'");
                // The group is parsed once and its cells are copied, so a change inside it does
                // not affect the next copy. With length 1 set before, "(C4 @2 E4)x2" gives 1, 2, 1
                // and 2 rows, and length 2 stays in force afterwards.
                for (int i = 0; i < count; ++i) out.insert(out.end(), group.begin(), group.end());
            } else if (t[0] == '{') {
                if (!phrase(t, state, out, depth)) return false;
            } else if (t[0] == '@') {
                if (!isNumber(t.substr(1)) || std::atoi(t.c_str() + 1) < 1) return fail("bad length '" + t + "'");
                state.length = std::atoi(t.c_str() + 1);
            } else if (t[0] == '$') {
                const auto found = notation_.instruments.find(t.substr(1));
                if (found == notation_.instruments.end()) return fail("unknown instrument '" + t + "'");
                state.instrument = found->second;
            } else if (!event(t, state, out)) {
                return false;
            }
        }
        return true;
    }

    // "{name}", "{name+N}", "{name-N}", each optionally followed by ">N".
    bool phrase(const std::string& t, const State& state, std::vector<XmCell>& out, int depth) {
        if (t.back() != '}') return fail("unclosed phrase '" + t + "'");
        std::string body = t.substr(1, t.size() - 2);
        int delay = 0, transpose = 0;
        // The delay is cut off before the transposition, so "{riff-5>2}" works, while in
        // "{riff>2-5}" the delay would read "2-5" and fail.
        const size_t delayAt = body.find('>');
        if (delayAt != std::string::npos) {
            if (!isNumber(body.substr(delayAt + 1))) return fail("bad delay in '" + t + "'");
            delay = std::atoi(body.c_str() + delayAt + 1);
            body.resize(delayAt);
        }
        const size_t shiftAt = body.find_first_of("+-");
        if (shiftAt != std::string::npos) {
            if (!isNumber(body.substr(shiftAt + 1))) return fail("bad transposition in '" + t + "'");
            transpose = std::atoi(body.c_str() + shiftAt + 1) * (body[shiftAt] == '-' ? -1 : 1);
            body.resize(shiftAt);
        }
        const auto found = notation_.phrases.find(body);
        if (found == notation_.phrases.end()) return fail("unknown phrase '" + t + "'");
        if (depth >= MAX_PHRASE_DEPTH) return fail("phrases nested too deep at '" + t + "'");
        std::vector<XmCell> cells;
        if (!parseText(found->second, state, cells, depth + 1)) return false;
        for (XmCell& c : cells) {
            // Empty cells (0) and key-off (97) keep their value. Drum hits are ordinary notes by
            // now and are shifted too.
            if (c.note >= 1 && c.note <= 96) {
                const int n = c.note + transpose;
                if (n < 1 || n > 96) return fail("'" + t + "' leaves the note range");
                c.note = static_cast<uint8_t>(n);
            }
        }
        if (delay > static_cast<int>(cells.size())) return fail("delay longer than the phrase in '" + t + "'");
        // The delay shifts the phrase without changing its length: with 8 rows and a delay of 2,
        // two empty rows come first and the last two rows drop out.
        cells.insert(cells.begin(), delay, XmCell{});
        cells.resize(cells.size() - delay);
        out.insert(out.end(), cells.begin(), cells.end());
        return true;
    }

    // Fills the note and instrument of an event's first cell and reports a chord suffix through
    // arpeggio, -1 meaning none. A drum letter brings its own instrument, so it works before
    // "$name" and leaves the current instrument as it is.
    bool head(const std::string& h, const State& state, XmCell& first, int& arpeggio) {
        arpeggio = -1;
        if (h == "-") return true;
        if (h == "^") {
            first.note = 97;
            return true;
        }
        if (h.size() == 1 && notation_.drums.count(h[0])) {
            const DrumHit& hit = notation_.drums.at(h[0]);
            const auto instrument = notation_.instruments.find(hit.instrument);
            if (instrument == notation_.instruments.end()) return fail("drum '" + h + "' has no instrument");
            first.note = static_cast<uint8_t>(hit.note);
            first.instrument = static_cast<uint8_t>(instrument->second);
            return true;
        }
        std::string name = h;
        if (name.size() >= 3 && chordArpeggio(name.back()) >= 0 &&
            !std::isdigit(static_cast<unsigned char>(name.back()))) {
            arpeggio = chordArpeggio(name.back());
            name.pop_back();
        } else if (name.size() >= 3 && name.back() == '7' &&
                   std::isdigit(static_cast<unsigned char>(name[name.size() - 2]))) {
            arpeggio = chordArpeggio('7');
            name.pop_back();
        }
        const int note = noteNumber(name);
        if (!note) return fail("unknown item '" + h + "'");
        if (!state.instrument) return fail("note '" + h + "' before any instrument");
        first.note = static_cast<uint8_t>(note);
        first.instrument = static_cast<uint8_t>(state.instrument);
        return true;
    }

    // An event is a head followed by parts: "," adds a command to the first row, ";" to every row,
    // and ":" sets the length. "C4m,v40:4" lasts four rows with the minor arpeggio on all of them
    // and volume 40 on the first.
    bool event(const std::string& t, const State& state, std::vector<XmCell>& out) {
        const size_t headEnd = t.find_first_of(",;:");
        XmCell first;
        int arpeggio = -1;
        if (!head(t.substr(0, headEnd), state, first, arpeggio)) return false;

        int length = state.length;
        std::vector<Mod> firstRow, everyRow;
        if (arpeggio >= 0) {
            Mod arp;
            arp.effect = true;
            arp.param = static_cast<uint8_t>(arpeggio);
            // Effect number 0 is the arpeggio. As it takes the every-row effect column, a ";"
            // effect on a chord is refused, while a "," effect replaces the arpeggio on the first
            // row only.
            everyRow.push_back(arp);
        }
        size_t pos = headEnd;
        while (pos != std::string::npos && pos < t.size()) {
            const char kind = t[pos];
            const size_t next = t.find_first_of(",;:", pos + 1);
            const std::string part = t.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
            pos = next;
            if (kind == ':') {
                if (!isNumber(part) || std::atoi(part.c_str()) < 1) return fail("bad length in '" + t + "'");
                length = std::atoi(part.c_str());
                continue;
            }
            Mod mod;
            if (!parseMod(part, mod)) return fail("bad command '" + part + "' in '" + t + "'");
            std::vector<Mod>& list = kind == ',' ? firstRow : everyRow;
            // One list may hold one effect and one volume command, as a cell has a single column
            // for either.
            for (const Mod& other : list) {
                if (other.effect == mod.effect) return fail("two commands for one column in '" + t + "'");
            }
            list.push_back(mod);
        }

        // Lengths below 1 were refused where they were read, so the first cell exists.
        std::vector<XmCell> cells(length);
        cells[0] = first;
        for (const Mod& m : firstRow) apply(cells[0], m);
        for (XmCell& c : cells) {
            for (const Mod& m : everyRow) {
                // Every-row commands fill empty columns only, so the first row's own commands win.
                // An explicit "000" looks empty and is overwritten.
                if (m.effect ? (c.effect == 0 && c.param == 0) : c.volume == 0) apply(c, m);
            }
        }
        // Effects 3 and 5 slide the sounding note towards the new one. An instrument number beside
        // them would reset its volume and envelopes, so it is dropped.
        if (cells[0].effect == 3 || cells[0].effect == 5) cells[0].instrument = 0;
        out.insert(out.end(), cells.begin(), cells.end());
        return true;
    }

    static void apply(XmCell& c, const Mod& m) {
        if (m.effect) {
            c.effect = m.number;
            c.param = m.param;
        } else {
            c.volume = m.volume;
        }
    }

    // Both are references, so the notation and the error string must outlive the parser.
    const Notation& notation_;
    std::string& error_;
};

}  // namespace

// Numbers run from C0 = 1 to B7 = 96, with 0 for a bad name; A4 is 4 * 12 + 9 + 1 = 58.
// Accidentals may cross an octave, so Cb4 equals B3.
int noteNumber(const std::string& name) {
    static const int semitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name.size() > 3 || name[0] < 'A' || name[0] > 'G') return 0;
    int semitone = semitones[name[0] - 'A'];
    size_t pos = 1;
    if (name[pos] == '#') {
        ++semitone;
        ++pos;
    } else if (name[pos] == 'b') {
        --semitone;
        ++pos;
    }
    if (pos + 1 != name.size() || name[pos] < '0' || name[pos] > '7') return 0;
    const int note = (name[pos] - '0') * 12 + semitone + 1;
    // Cb0 would give 0 and B#7 would give 97, the key-off code, so both are refused.
    return note >= 1 && note <= 96 ? note : 0;
}

// Replaces what cells held. After a failure it holds the items before the fault; error is written
// only on failure.
bool parseTrack(const std::string& text, const Notation& notation, std::vector<XmCell>& cells, std::string& error) {
    Parser parser(notation, error);
    cells.clear();
    return parser.parseText(text, State{}, cells, 0);
}
