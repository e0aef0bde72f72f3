#pragma once

// Handle bookkeeping shared by every surface table: 2048 slots handed out
// lowest-free-first, and all live records in a list, newest first, so that
// releaseAll can find them.

#include "graphics/SurfaceTable.h"

#include <array>
#include <cstddef>
#include <new>

struct SurfaceRecordBase {
    SurfaceRecordBase* next = nullptr;      // older
    SurfaceRecordBase* previous = nullptr;  // newer
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
};

template <class Record>
class SurfaceSlots {
public:
    Record* find(SurfaceHandle handle) const {
        if (handle < 1 || handle > MAX_SURFACES) return nullptr;
        return slots[static_cast<size_t>(handle)];
    }

    // Creates a record in the lowest free slot. makePicture(record) fills in
    // the picture and returns false when it cannot; the record is then
    // unlinked again and the slot stays empty. Returns 0 on failure.
    template <class MakePicture>
    SurfaceHandle allocate(int width, int height, MakePicture makePicture) {
        SurfaceHandle handle = lowestFree();
        if (handle == 0) return 0;
        Record* record = new (std::nothrow) Record();
        if (!record) return 0;
        link(record);
        if (!makePicture(*record)) {
            unlink(record);
            delete record;
            return 0;
        }
        record->width = width;
        record->height = height;
        slots[static_cast<size_t>(handle)] = record;
        ++count;
        return handle;
    }

    // Empties the slot and returns its record, unlinked, for the caller to free.
    Record* take(SurfaceHandle handle) {
        Record* record = find(handle);
        if (!record) return nullptr;
        unlink(record);
        slots[static_cast<size_t>(handle)] = nullptr;
        --count;
        return record;
    }

    // Visits every live record, newest first, then empties the table.
    template <class Free>
    void takeAll(Free freeRecord) {
        SurfaceRecordBase* record = newest;
        while (record) {
            SurfaceRecordBase* older = record->next;
            freeRecord(static_cast<Record*>(record));
            record = older;
        }
        newest = nullptr;
        slots.fill(nullptr);
        count = 0;
    }

    int size() const { return count; }
    const SurfaceRecordBase* newestRecord() const { return newest; }

private:
    SurfaceHandle lowestFree() const {
        for (SurfaceHandle h = 1; h <= MAX_SURFACES; ++h)
            if (!slots[static_cast<size_t>(h)]) return h;
        return 0;
    }

    void link(Record* record) {
        record->next = newest;
        record->previous = nullptr;
        if (newest) newest->previous = record;
        newest = record;
    }

    void unlink(Record* record) {
        if (record->previous)
            record->previous->next = record->next;
        else
            newest = record->next;
        if (record->next) record->next->previous = record->previous;
        record->next = record->previous = nullptr;
    }

    std::array<Record*, MAX_SURFACES + 1> slots{};  // slot 0 is never used
    SurfaceRecordBase* newest = nullptr;
    int count = 0;
};
