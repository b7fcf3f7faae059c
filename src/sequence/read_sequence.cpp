/*
 * Turns a request into played records in two stages. Construction parses the file, then `choose`
 * settles the blocks, the time step and the step grid, so the step count is known before any rows
 * exist. Either `play` then runs on that stored state without changing it, and both share
 * `records` for the fields that do not depend on who owns the rows.
 */
#include "read_sequence.h"

#include <cmath>

#include "read_text_file.h"
#include "sequence_records.h"

namespace bloch::pulseq {

SequenceReading::SequenceReading(const SequenceRequest& request)
    : file_(parseSequence(readTextFile(request.path, request.limits, request.stop), request.path,
                          request.limits, request.stop))
{
    choose(request);
}

SequenceReading::SequenceReading(std::string_view text, const std::string& name,
                                 const SequenceRequest& request)
    : file_(parseSequence(text, name, request.limits, request.stop))
{
    choose(request);
}

// Needs `file_` already parsed, because the default step and the block selection are both taken
// from it.
void SequenceReading::choose(const SequenceRequest& request)
{
    options_.limits = request.limits;
    options_.stop = request.stop;
    options_.frequencyMHz = request.frequencyMHz;
    options_.dt = std::isnan(request.dt) ? file_.raster.rf : request.dt;
    options_.events = request.events;
    if (request.allBlocks)
        options_.count = file_.blocks.size();
    else
        selectBlocks(file_, request.blocks, options_);
    // Comes last, as the grid is built from the options set above.
    grid_ = stepGrid(file_, options_);  // its memory held against the bound first
}

SequenceRecords SequenceReading::records(PlayedTiming& played) const
{
    SequenceRecords r;
    r.info = infoRecord(file_, played, options_.frequencyMHz);
    r.adc = adcRecord(played);
    r.ignored = file_.ignored;
    r.offGrid = played.offGrid;
    return r;
}

SequenceRecords SequenceReading::play(const PulseRows& rows) const
{
    PlayedTiming played = playInto(file_, options_, grid_, rows);
    return records(played);
}

SequenceRecords SequenceReading::play() const
{
    PlayedSequence played = playSequence(file_, options_, grid_);
    SequenceRecords r = records(played);
    r.channels = channelRecords(played);
    r.pulse = pulseRecord(played);
    return r;
}

}  // namespace bloch::pulseq
