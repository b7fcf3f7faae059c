#pragma once

// The three results of reading a sequence, as named fields: the pulse
// record, the ADC samples and what else the file tells.

#include "../core/named_fields.h"
#include "sequence_play.h"

namespace bloch::pulseq {

NamedFields pulseRecord(const PlayedSequence& played);
NamedFields adcRecord(const PlayedSequence& played);
NamedFields infoRecord(const SequenceFile& file, const PlayedSequence& played,
                       double frequencyMHz);

// A definition's key as a field name: letters, digits and '_', starting
// with a letter, at most 63 characters.
std::string fieldName(const std::string& key);

}  // namespace bloch::pulseq
