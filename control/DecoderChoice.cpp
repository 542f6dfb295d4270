/*
 * Looks up the decoder by axis maximum and caption, with the model choosing the column; whatever
 * matches no row gets the single-sweep decoder.
 */
#include "control/DecoderChoice.h"

#include "rules/TimeBaseTable.h"

#include <array>

namespace {

struct Row {
    double axisMax;
    DecoderChoice from2;
    DecoderChoice below2;
};

constexpr DecoderChoice kSingle{false, 0};

constexpr std::array<Row, 3> kRows{{
    {10000.0, kSingle, {true, 2}},
    {4000.0, {true, 2}, {true, 5}},
    {2000.0, {true, 5}, {true, 10}},
}};

} // namespace

DecoderChoice chooseDecoder(double timeAxisMax, const QString &timeCaption, int deviceModel)
{
    // Model 0 falls in the below2 column: at 4000 it gets n = 5, model 3 gets 2.
    for (const Row &row : kRows) {
        // Exact equality is the rule: the time base sets these very values.
        if (timeAxisMax == row.axisMax && timeCaption == kCaptionMicro)
            return deviceModel >= 2 ? row.from2 : row.below2;
    }
    return kSingle;
}
