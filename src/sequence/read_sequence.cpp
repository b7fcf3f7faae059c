#include "read_sequence.h"

#include <cmath>

#include "read_text_file.h"
#include "sequence_play.h"
#include "sequence_records.h"

namespace bloch::pulseq {

SequenceRecords readSequenceText(std::string_view text, const std::string& name,
                                 const SequenceRequest& request)
{
    const SequenceFile file = parseSequence(text, name, request.limits);
    PlayOptions options;
    options.limits = request.limits;
    options.frequencyMHz = request.frequencyMHz;
    options.dt = std::isnan(request.dt) ? file.raster.rf : request.dt;
    if (request.allBlocks)
        options.count = file.blocks.size();
    else
        selectBlocks(file, request.blocks, options);
    const PlayedSequence played = playSequence(file, options);

    SequenceRecords records;
    records.pulse = pulseRecord(played);
    records.adc = adcRecord(played);
    records.info = infoRecord(file, played, request.frequencyMHz);
    records.ignored = file.ignored;
    return records;
}

SequenceRecords readSequence(const SequenceRequest& request)
{
    const std::string text = readTextFile(request.path, request.limits.fileBytes);
    return readSequenceText(text, request.path, request);
}

}  // namespace bloch::pulseq
