#pragma once
// The acquisition tick's choice of decoder, from what the time axis shows and
// the instrument's model. In the microsecond time bases the instrument
// samples at its fastest rate and one sweep may cover more than the time
// axis; the multi-sweep decoder then shows it in n windows.
//
//   row  time-axis maximum, caption      model 2 or more   model below 2
//   1    10000, "時間(μs)"               single            multi, n = 2
//   2    4000,  "時間(μs)"               multi, n = 2      multi, n = 5
//   3    2000,  "時間(μs)"               multi, n = 5      multi, n = 10
//   4    anything else                   single            single
//
// Pure function; callable from any thread.

#include <QString>

struct DecoderChoice {
    bool multi; // false: the single-sweep decoder; true: the multi-sweep one
    int n;      // windows per sweep of the multi-sweep decoder (2, 5 or 10); 0 for single
    friend bool operator==(const DecoderChoice &, const DecoderChoice &) = default;
};

// The first row whose test holds. The maximum is compared with the row's
// value exactly, as a double, without tolerance; the caption is compared as
// a whole text with kCaptionMicro (a mu written as the micro sign U+00B5
// matches no row). When the maximum matches and the caption does not, the
// next row is tried.
DecoderChoice chooseDecoder(double timeAxisMax, const QString &timeCaption, int deviceModel);
