#pragma once

#include <memory>
#include <streambuf>
#include <string>

namespace test
{
    /** Captures what is written to std::cout while it lives, and counts flushes. */
    class CapturedOutput final
    {
    public:
        CapturedOutput();
        ~CapturedOutput();

        std::string text() const;
        int flushes() const noexcept;

    private:
        struct Buffer;
        std::unique_ptr<Buffer> buffer;
        std::streambuf* previous;
    };
} // namespace test
