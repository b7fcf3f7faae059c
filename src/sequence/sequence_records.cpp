/*
 * Packs a played sequence, its ADC samples and the facts about its file into NamedFields records.
 * pulseRecord, channelRecords and adcRecord move the rows out of the struct they are given, so
 * each can fill its record just once per struct. pulseRecord and channelRecords empty different
 * members of the same PlayedSequence and may run in either order. infoRecord changes none of its
 * arguments and reads nothing that adcRecord moves away, so those two may also run in either
 * order.
 */
#include "sequence_records.h"

#include <cmath>
#include <utility>

#include "sequence_text.h"

namespace bloch::pulseq {

NamedFields pulseRecord(PlayedSequence& p)
{
    NamedFields r;
    // tp has two shapes: the single number p.tp when there is no row of steps, otherwise that row.
    // Whoever reads the record must accept both.
    if (p.steps.empty())
        r.scalar("tp", p.tp);
    else
        r.row("tp", std::move(p.steps));
    r.row("RFamp", std::move(p.RFamp));
    r.row("RFphase", std::move(p.RFphase));
    r.row("Gx", std::move(p.Gx));
    r.row("Gy", std::move(p.Gy));
    r.row("Gz", std::move(p.Gz));
    return r;
}

std::vector<NamedFields> channelRecords(PlayedSequence& p)
{
    std::vector<NamedFields> channels;
    // channelAmp sets the count and channelPhase is indexed alongside it, so it needs at least as
    // many rows. Entry 0 of the result is transmit channel 2.
    for (std::size_t c = 0; c < p.channelAmp.size(); ++c) {
        NamedFields r;
        // tp and the gradients are added empty so that these records have the same fields in the
        // same order as pulseRecord's.
        r.row("tp", {});
        r.row("RFamp", std::move(p.channelAmp[c]));
        r.row("RFphase", std::move(p.channelPhase[c]));
        for (const char* name : {"Gx", "Gy", "Gz"})
            r.row(name, {});
        channels.push_back(std::move(r));
    }
    return channels;
}

namespace {
// Every label of the format, 0 where the file never sets it.
NamedFields labelRecord(std::vector<std::vector<double>>& labels)
{
    NamedFields r;
    // labels must be empty or hold a row for each of the kLabelCount names, since labels[j] is
    // read without a check. When it is empty the names still appear, each with an empty row.
    for (int j = 0; j < kLabelCount; ++j)
        r.row(kLabelNames[j], labels.empty() ? std::vector<double>() : std::move(labels[j]));
    return r;
}
}  // namespace

NamedFields adcRecord(PlayedTiming& p)
{
    NamedFields r;
    r.row("t", std::move(p.adc.t));
    r.row("step", std::move(p.adc.step));
    r.row("block", std::move(p.adc.block));
    r.row("freq", std::move(p.adc.freq));
    r.row("phase", std::move(p.adc.phase));
    r.matrix("k", 3, std::move(p.adc.k));
    // A file that sets no label gives a 0 x 0 struct of the labels: rows
    // of zeros would cost the read more than all its other rows.
    if (p.adc.labels.empty())
        r.emptyNest("labels", labelRecord(p.adc.labels));
    else
        r.nest("labels", labelRecord(p.adc.labels));
    return r;
}

// Replaces byte by byte, so a character of several bytes becomes as many underscores. "Slice-Gap"
// gives "Slice_Gap", "1st" gives "x1st" and an empty key gives "x".
std::string fieldName(const std::string& key)
{
    std::string name;
    for (char c : key) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        name.push_back(ok ? c : '_');
    }
    // The "x" goes in before the cut, so the limit of 63 holds with it: a key of 63 digits loses
    // its last one.
    if (name.empty() || !((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')))
        name.insert(0, "x");
    return name.substr(0, 63);
}

namespace {
// A value that is a list of numbers ("0.256 0.256 0.005") becomes a row,
// any other a text.
void addDefinition(NamedFields& d, const std::string& key, const std::string& value)
{
    std::vector<double> numbers;
    std::string_view rest = value;
    // An empty value must start as not numeric: the loop would not run for it, and it would end up
    // as an empty row instead of an empty text.
    bool numeric = !rest.empty();
    while (numeric && !rest.empty()) {
        std::string_view token, after;
        // splitKey trims what follows the token, so trailing blanks make no further token. A
        // leading blank gives an empty token, which parseReal refuses, and the value stays a text.
        splitKey(rest, token, after);
        double v = 0;
        numeric = parseReal(token, v);
        numbers.push_back(v);
        rest = after;
    }
    // One token that is no number makes the whole value a text: "0.256 mm" is kept as written and
    // the 0.256 already collected is dropped.
    if (numeric)
        d.row(fieldName(key), numbers);
    else
        d.text(fieldName(key), value);
}
}  // namespace

NamedFields infoRecord(const SequenceFile& file, const PlayedTiming& p, double frequencyMHz)
{
    NamedFields definitions;
    for (const auto& [key, value] : file.definitions)
        addDefinition(definitions, key, value);
    std::string ignored;
    for (const std::string& what : file.ignored)
        ignored += (ignored.empty() ? "" : ", ") + what;

    NamedFields r;
    r.text("version", file.version());
    r.nest("definitions", std::move(definitions));
    r.row("blocks", p.blocks);
    r.row("blockStart", p.blockStart);
    r.row("rfBlock", p.rf.block);
    r.row("rfCenter", p.rf.center);
    r.text("rfUse", p.rf.use);
    r.row("rfFreqPpm", p.rf.freqPpm);
    r.row("rfPhasePpm", p.rf.phasePpm);
    r.row("adcBlock", p.adcEvents.block);
    r.row("adcFreqPpm", p.adcEvents.freqPpm);
    r.row("adcPhasePpm", p.adcEvents.phasePpm);
    // NaN stands for a frequency that is not given and becomes an empty row, so a reader tells the
    // two cases apart by the row's size.
    r.row("frequency", std::isnan(frequencyMHz) ? std::vector<double>() : std::vector<double>{frequencyMHz});
    std::string labels;
    // Bit j of labelsUsed belongs to kLabelNames[j]: the value 5, bits 0 and 2, lists names 0 and
    // 2 with a blank between them. The shift needs j to stay below the width of unsigned.
    for (int j = 0; j < kLabelCount; ++j)
        if (file.labelsUsed & (1u << j))
            labels += (labels.empty() ? "" : " ") + std::string(kLabelNames[j]);
    r.text("labels", labels);
    r.scalar("channels", static_cast<double>(file.channels));
    NamedFields triggers;
    triggers.row("block", p.triggers.block);
    triggers.row("type", p.triggers.type);
    triggers.row("channel", p.triggers.channel);
    triggers.row("delay", p.triggers.delay);
    triggers.row("duration", p.triggers.duration);
    r.nest("triggers", std::move(triggers));
    NamedFields delays;
    delays.row("block", p.softDelays.block);
    delays.row("num", p.softDelays.num);
    delays.row("offset", p.softDelays.offset);
    delays.row("factor", p.softDelays.factor);
    delays.text("hint", p.softDelays.hint);
    r.nest("softDelays", std::move(delays));
    r.text("ignored", ignored);
    return r;
}

}  // namespace bloch::pulseq
