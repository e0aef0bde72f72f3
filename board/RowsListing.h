#pragma once

// `quarzo-board rows`: the table as its host reads it, hidden rows among the
// others, each with the id `quarzo-board hide` takes.

#include "board/Storage.h"

#include <cstdint>
#include <string>
#include <vector>

enum class Period { today, week, all };

// "today", "week" or "all"; false for anything else.
bool readPeriod(const std::string& text, Period& period);

// Where a period begins, in Unix seconds: today from midnight UTC, this week
// from Monday's midnight UTC, all time from 0.
int64_t periodStart(Period period, int64_t nowSeconds);

constexpr size_t LISTED_ROWS = 100;

// Rows (best first, hidden ones included) from the place `fromPlace` on, as
// many as the API lists at once: one line each under a heading. A hidden row
// has no place and is listed where it would stand.
std::string listRows(const std::vector<Row>& rows, int64_t fromPlace);
