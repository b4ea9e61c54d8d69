#include "answers.h"

#include <iostream>
#include <limits>
#include <streambuf>
#include <utility>

#include "console.h"

std::optional<int> askNumber(std::istream& in, std::ostream& out,
                             const std::string& question,
                             bool& answerTypedAhead)
{
    for (;;) {
        // An answer typed on the line of the one before, or a whole line
        // typed before the question shows (echoed above it): no line end
        // of the user's follows the question. Looked at before the question
        // is shown: a line typed once it shows is the user's answer to it.
        const bool onLineBefore = std::exchange(answerTypedAhead, false);
        const bool typedBefore = !onLineBefore && answerLineWaiting();
        const bool typedAhead = onLineBefore || typedBefore;
        out << question << std::flush;
        questionAsked(question);
        int answer = 0;
        in >> answer;
        // On overflow the stream stores the largest int and fails.
        const bool tooLarge = !in && !in.eof() &&
                              answer == std::numeric_limits<int>::max();
        if ((in && answer >= 1) || tooLarge) {
            in.clear(in.rdstate() & std::ios::eofbit);
            // The character that ended the number is at hand: anything but
            // the line end is the start of the next answer, typed already.
            const bool endedInput = in.eof();
            answerTypedAhead = in && in.peek() != '\n' && !in.eof();
            // Nothing the user typed ends the question's line where the
            // answer came before it, or the input ended right after it
            // (Ctrl-D); an answer from the line before is its caller's.
            if (typedBefore ||
                (endedInput && !onLineBefore && inputEndLeavesLineOpen()))
                out << '\n';
            return answer;
        }
        if (!in && in.eof())
            return std::nullopt;
        in.clear();
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        if (in.eof())
            return std::nullopt;
        // An answer typed before the question showed ended no line of the
        // user's after it: the question asked again starts its own.
        if (typedAhead)
            out << '\n';
    }
}

namespace {

// Standard input as the console reads it for the answers.
struct ConsoleAnswers : std::streambuf {
    char bytes[512];

    int_type underflow() override
    {
        const std::size_t got = readAnswerBytes(bytes, sizeof bytes);
        if (got == 0)
            return traits_type::eof();
        setg(bytes, bytes, bytes + got);
        return traits_type::to_int_type(bytes[0]);
    }
};

}  // namespace

std::istream& openAnswers()
{
    if (!startAsking())
        return std::cin;
    static ConsoleAnswers read;
    static std::istream answers(&read);
    answers.tie(&std::cout);
    return answers;
}
