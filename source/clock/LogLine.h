#pragma once

#include <juce_core/juce_core.h>

#include <iostream>

/** Writes one line of the clock's log to standard output.

    Flushed at once, so a reader at the end of a pipe sees each line as it happens.
    A failed write is not an error for a clock: the stream's state is cleared so a
    later line can still get through if standard output recovers.
*/
inline void writeLogLine (const juce::String& line)
{
    std::cout << line << std::endl;

    if (! std::cout)
        std::cout.clear();
}
