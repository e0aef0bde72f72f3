#include "tools/assetgen/music/Song.h"

// "The c64 style music": A minor at 150 beats a minute, four rows to the beat, four bars to a
// pattern. Each phrase is written on A (or A minor) where it follows the chords, and
// transposed where it is used.

namespace {

Score compose() {
    Score s;
    s.title = "quarzo";
    s.speed = 6;
    s.bpm = 150;  // 2.5 / 150 s a tick: 735 frames at 44100 Hz, a row every 0.1 s
    s.rows = 64;

    s.drums = {
        {'k', {"kick", noteNumber("C4")}}, {'s', {"snare", noteNumber("C4")}}, {'t', {"tom", noteNumber("C4")}},
        {'h', {"hat", noteNumber("C6")}},  {'o', {"ohat", noteNumber("C6")}},  {'x', {"crash", noteNumber("A5")}},
    };

    s.phrases = {
        // Bass, one bar each.
        {"drive", "A2:2 A2:1 A3:1 A2:2 A3:2 A2:2 A2:1 A3:1 E3:2 A3:2"},
        {"pump", "(A2:2 A3:2)x4"},
        {"driveEnd", "E2:2 E2:1 E3:1 E2:2 E3:2 G#2:2 G#2:1 G#3:1 B2:2 D3:2"},  // E7 walking home

        // Chords, one bar each.
        {"min332", "A4m:3 A4m:3 A4m:2 A4m:3 A4m:3 A4m:2"},
        {"maj332", "A4M:3 A4M:3 A4M:2 A4M:3 A4M:3 A4M:2"},
        {"min8", "(A4m:2)x8"},
        {"maj8", "(A4M:2)x8"},

        // Kick and snare, one bar each.
        {"beatA", "k:4 s:3 k:1 -:2 k:2 s:4"},
        {"beatB", "k:4 s:4 k:2 k:2 s:4"},
        {"beatC", "k:4 s:3 s,v20,ED3:1 k:2 k:2 s:2 s,v18,ED3:2"},  // ghost notes half a row late
        {"fill", "k:4 s:3 k:1 s:2 s:2 s:1 s:1 s:1 s:1"},
        {"roll", "k:4 (s,v36;E93:1)x4 (s,v48;E92:1)x4 (s,v60;E92:1)x2 s:1 s:1"},  // two, then three hits a row
        {"tomFill", "k:4 s:2 s:2 $tom C5,840:2 A4,860:2 F4,8A0:2 D4,8C0:2"},      // toms sweep left to right
        {"half", "k:8 s:8"},
        // Two hits a row, each retrigger 4 louder than the row's note: a steady crescendo. The
        // instrument number starts the retrigger's count anew and a volume beside it leaves tick
        // 0 uncounted, so an interval of 3 strikes on tick 3 of 6.
        {"swell",
         "@1 s,v4;RB3 s,v8;RB3 s,v12;RB3 s,v16;RB3 s,v20;RB3 s,v24;RB3 s,v28;RB3 s,v32;RB3 "
         "s,v36;RB3 s,v40;RB3 s,v44;RB3 s,v48;RB3 s,v52;RB3 s,v56;RB3 s,v60;RB3 s,v60;RB3"},

        // Hats, one bar each.
        {"hat8", "(h,v36:2 o,v24:2)x4"},
        {"hat16", "(h,v40,860:1 h,v14,8A0:1 h,v28,860:1 h,v14,8A0:1)x4"},
        {"hatQ", "(h,v30:4)x4"},
        {"crashBar", "x:4 h,v28:2 o,v24:2 (h,v36:2 o,v24:2)x2"},

        // Melodies, four bars each.
        {"teaser",
         "A4:2 E5:6;305 -:8;453 | D5:2 C5:2 B4:2 C5:2 A4:2 -:6;453 | "
         "C5:2 F5:6;305 -:8;453 | E5:2 D5:2 B4:4 G4:2 B4:2 D5:4"},
        {"verseA",
         "E5:3 D5:1 C5:2 D5:2 E5:4 A4:4 | F5:3 E5:1 D5:2 C5:2 A4:2 -:6;453 | "
         "G5:3 F5:1 E5:2 D5:2 B4:4 D5:4 | E5:2 -:6;453 B4:2 C5:2 D5:4"},
        {"verseB",
         "E5:3 D5:1 C5:2 D5:2 E5:4 A5:4 | C6:3 B5:1 A5:2 G5:2 A5:2 -:6;453 | "
         "B5:3 A5:1 G5:2 F5:2 D5:4 G5:4 | B5:4 G#5:4;306 E5:2 -:4;453 ^:2"},
        {"chorusA",
         "A5:3 C6:3 A5:2 G5:3 F5:3 E5:2 | D5:3 G5:3 B5:2 D6:4 C6:2 B5:2 | "
         "C6:3 B5:3 A5:2 E5:2 -:6;453 | A5:2 B5:2 C6:2 D6:2 D#6:1 -:1;103 -:2 D6:2 C6:2"},  // scoops up to E6
        {"chorusB3",
         "A5:3 C6:3 A5:2 G5:3 F5:3 E5:2 | D5:3 G5:3 B5:2 D6:4 E6:2 F6:2 | "
         "E6:3 D6:3 C6:2 G5:2 -:6;453"},
        {"endHold", "G#5:3 B5:3 D6:2 E6:2 -:6;453"},
        {"endDive", "G#5:3 B5:3 D6:2 E6:2 -:2;453 -:2;204 ^:2"},  // falls off the last note
        {"chorusB", "{chorusB3} {endHold}"},
        {"chorusBDive", "{chorusB3} {endDive}"},
        {"breakA",
         "F5:6 E5:2 D5:4 A4:4 | E5:2 -:10;453 C5:4 | "
         "D5:6 E5:2 F5:4 A5:4;308 | G#5:4 -:4;453 B5:4 E5:4"},
        {"breakB",
         "A5:6 G5:2 F5:4 E5:4 | E5:2 -:6;453 C5:4 E5:4 | "
         "F5:6 D5:2 Bb4:4 D5:4 | E5:2 -:10;454 ^:4"},
        {"soloA",
         "@1 A5 E5 C5 E5 A5 E5 C6 E5 A5 E5 C5 E5 B5 E5 C6 E5 | "
         "G5 D5 B4 D5 G5 D5 B5 D5 G5 D5 B4 D5 A5 D5 B5 D5 | "
         "F5 C5 A4 C5 F5 C5 A5 C5 F5 C5 A4 C5 G5 C5 A5 C5 | "
         "E5 B4 G#4 B4 E5 B4 G#5 B4 B5:2 -:6;453"},
        {"soloB",
         "A5:2 C6:2 E6:4 D6:2 C6:2 B5:2 C6:2 | B5:2 D6:2 G6:4 F6:2 E6:2 D6:2 B5:2 | "
         "C6:2 A5:2 F5:2 A5:2 C6:4 D6:4 | D6:2 E6:2;308 -:4;453 -:4;202 ^:4"},
        {"linkLead", "-:8 A5:2 G5:2 E5:4 | -:8 C6:2 A5:2 F5:4 | -:8 B5:2 G5:2 D5:4 | G#5:2 -:6;453 B5:2 -:6;453"},
    };

    //            lead, echo, chords, bass, kick and snare, hats
    s.patterns = {
        {"intro1",
         {"-:64", "-:64", "$arp A4m:32,v04;u2 {maj332-4} {maj332-2}",
          "$bass A2:4 ^:4 A2:2 A3:2 A2:4 | A2:4 ^:4 A2:2 A3:2 E2:2 G2:2 | {drive-4} {drive-2}",
          "-:32 k:8 k:8 | k:4 k:4 k:4 s:2 s:2", "(h,v20:4)x4 (h,v26:2)x8 {hat8} {hat8}"}},
        {"intro2",
         {"$lead {teaser}", "$echo {teaser>3}", "$arp {min332} {min332} {maj332-4} {maj332-2}",
          "$bass {drive} {drive} {drive-4} {drive-2}", "{beatA} {beatB} {beatA} {fill}",
          "{crashBar} {hat8} {hat8} {hat16}"}},
        {"verse1",
         {"$lead {verseA}", "^:64", "$arp {min332} {maj332-4} {maj332-2} {min332-5}",
          "$bass {drive} {drive-4} {drive-2} {drive-5}", "{beatA} {beatB} {beatA} {beatC}",
          "{crashBar} {hat8} {hat8} {hat8}"}},
        {"verse2",
         {"$lead {verseB}", "^:64", "$arp {min332} {maj332-4} {maj332-2} {maj332-5}",
          "$bass {drive} {drive-4} {drive-2} {driveEnd}", "{beatA} {beatB} {beatA} {fill}",
          "{hat8} {hat8} {hat8} {hat16}"}},
        {"verse1b",
         {"$lead {verseA}", "$echo {verseA>3}", "$arp {min332} {maj332-4} {maj332-2} {min332-5}",
          "$bass {drive} {drive-4} {drive-2} {drive-5}", "{beatA} {beatC} {beatA} {beatC}",
          "{crashBar} {hat16} {hat16} {hat16}"}},
        {"verse2b",
         {"$lead {verseB}", "$echo {verseB>3}", "$arp {min332} {maj332-4} {maj332-2} {maj332-5}",
          "$bass {drive} {drive-4} {drive-2} {driveEnd}", "{beatA} {beatC} {beatA} {tomFill}",
          "{hat16} {hat16} {hat16} {hat16}"}},
        {"chorus1",
         {"$lead {chorusA}", "$echo {chorusA>3}", "$arp {maj8-4} {maj8-2} {min8} {min8}",
          "$bass {pump-4} {pump-2} {drive} {drive}", "{beatB} {beatB} {beatB} {beatC}",
          "{crashBar} {hat16} {hat16} {hat16}"}},
        {"chorus2",
         {"$lead {chorusB}", "$echo {chorusB>3}", "$arp {maj8-4} {maj8-2} {maj8+3} {maj8-5}",
          "$bass {pump-4} {pump-2} {drive+3} {driveEnd}", "{beatB} {beatB} {beatB} {roll}",
          "{hat16} {hat16} {hat16} {hat8}"}},
        {"break1",
         {"$tri {breakA}", "^:64", "$gate D4m:16 A3m:16 D4m:16 E4M:16",
          "$bass D2:8 -:4 C2:2 A1:2 | A1:16 | D2:8 F2:4 A2:4 | E2:8 E3:4 E2:4", "{half} {half} {half} {half}",
          "x,v40:8;P80 -:8;P08 {hatQ} x,v32:8;P08 -:8;P80 {hatQ}"}},
        {"break2",
         {"$tri {breakB}", "$echo {breakB>3}", "$gate D4m:16 A3m:16 Bb3M:16 E4M:16",
          "$bass {pump-7} {pump} {pump-11} {driveEnd}", "{half} {half} {swell} {roll}",
          "{hatQ} {hat8} {hat8} {hat16}"}},
        {"solo1",
         {"$saw {soloA}", "$echo {soloA>2}", "$arp {min332} {maj332-2} {maj332-4} {maj332-5}",
          "$bass {drive} {drive-2} {drive-4} {driveEnd}", "{beatB} {beatC} {beatB} {fill}",
          "{crashBar} {hat16} {hat16} {hat16}"}},
        {"solo2",
         {"$lead {soloB}", "$echo {soloB>3}", "$arp {min8} {maj8-2} {maj8-4} {maj8-5}",
          "$bass {drive} {drive-2} {drive-4} {driveEnd}", "{beatB} {beatC} {beatB} {tomFill}",
          "{hat16} {hat16} {hat16} {hat16}"}},
        {"chorus1b",
         {"$lead {chorusA}", "$echo {chorusA-12}", "$arp {maj8-4} {maj8-2} {min8} {min8}",
          "$bass {pump-4} {pump-2} {drive} {drive}", "{beatC} {beatB} {beatC} {fill}",
          "{crashBar} {hat16} {hat16} {hat16}"}},
        {"chorus2b",
         {"$lead {chorusBDive}", "$echo {chorusBDive-12}", "$arp {maj8-4} {maj8-2} {maj8+3} {maj8-5}",
          "$bass {pump-4} {pump-2} {drive+3} {driveEnd}", "{beatC} {beatB} {beatC} {roll}",
          "{hat16} {hat16} {hat16} {hat8}"}},
        {"link",
         {"$lead {linkLead}", "$echo {linkLead>3}", "$arp {min8} {maj8-4} {maj8-2} {maj8-5}",
          "$bass {pump} {pump-4} {pump-2} {driveEnd}", "{beatA} {beatB} {beatA} {roll}",
          "{crashBar} {hat8} {hat16} {hat16}"}},
    };

    s.order = {"intro1", "intro2",  // played once
               "verse1", "verse2", "verse1b", "verse2b", "chorus1",  "chorus2",  "break1", "break2",
               "solo1",  "solo2",  "chorus1", "chorus2", "chorus1b", "chorus2b", "link"};  // back to verse1
    s.restartPosition = 2;
    return s;
}

}  // namespace

const Score& songScore() {
    static const Score score = compose();
    return score;
}
