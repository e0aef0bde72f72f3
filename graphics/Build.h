#pragma once

// Which of the two programs is running: they differ in how they draw and
// in a few rules (opaque against keyed pictures, fades against slides, timers).
enum class Build { gdi, ddraw };
