/*
 * Swaps std::cout's buffer for one that keeps the text and counts flushes, then puts the earlier
 * one back, so nested captures must end in reverse order.
 */
#include "CapturedOutput.h"

#include <iostream>
#include <sstream>

namespace test
{
    struct CapturedOutput::Buffer final : public std::stringbuf
    {
        int sync() override
        {
            ++flushes;
            return std::stringbuf::sync();
        }

        int flushes = 0;
    };

    CapturedOutput::CapturedOutput()
        : buffer (std::make_unique<Buffer>()),
          previous (std::cout.rdbuf (buffer.get()))
    {
    }

    CapturedOutput::~CapturedOutput()
    {
        // This must precede the freeing of the buffer member, which std::cout still points at.
        std::cout.rdbuf (previous);
    }

    std::string CapturedOutput::text() const { return buffer->str(); }
    int CapturedOutput::flushes() const noexcept { return buffer->flushes; }
} // namespace test
