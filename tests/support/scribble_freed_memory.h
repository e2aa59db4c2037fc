#pragma once

namespace testing_support {

// While one of these lives, every block freed through operator delete is overwritten before it
// goes back to the allocator. Code that reads an object after it was deleted (a coroutine that
// touches its widget's members after an await, the widget having closed meanwhile) then reads
// garbage and fails at once, instead of happening to find the old values still there.
//
// Link scribble_freed_memory.cpp into the test executable that uses it: it replaces the global
// operator delete of that executable (except under AddressSanitizer, which catches such reads
// itself).
class ScribbleFreedMemory {
public:
    ScribbleFreedMemory();
    ~ScribbleFreedMemory();
    ScribbleFreedMemory(const ScribbleFreedMemory&) = delete;
    ScribbleFreedMemory& operator=(const ScribbleFreedMemory&) = delete;
};

}  // namespace testing_support
