#pragma once

// The three results of reading a sequence, as named fields: the pulse
// record, the ADC samples and what else the file tells.

#include "../core/named_fields.h"
#include "sequence_play.h"

namespace bloch::pulseq {

// These two take the rows over: a long sequence has millions of steps.
NamedFields pulseRecord(PlayedSequence& played);
NamedFields adcRecord(PlayedTiming& played);
// Transmit channels 2..C: their RFamp and RFphase, the other fields empty.
std::vector<NamedFields> channelRecords(PlayedSequence& played);
NamedFields infoRecord(const SequenceFile& file, const PlayedTiming& played,
                       double frequencyMHz);

// A definition's key as a field name: letters, digits and '_', starting
// with a letter, at most 63 characters.
std::string fieldName(const std::string& key);

}  // namespace bloch::pulseq
