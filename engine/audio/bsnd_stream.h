// Music streamed from a file through the double-buffered streaming buffer.
#pragma once
#include <memory>
#include <string>

#include "audio/bsnd_buffer.h"
#include "audio/bsnd_file.h"

class BSndStream : public BSndBufferStreaming {
public:
    explicit BSndStream(std::shared_ptr<BSoundState> sound) : BSndBufferStreaming(std::move(sound)) {}
    ~BSndStream() override;

    // `copyToTemporary`: stream from a private copy in the temporary folder.
    bool OpenFile(const std::string& path, bool copyToTemporary);
    void CloseFile();

    int GetMaxVolume() override;
    const std::string& TemporaryCopy() const { return m_temporaryName; }

protected:
    void RewindSource() override;
    void SeekSource(float seconds) override;
    bool FillData(void* buffer, int bytes, bool loop) override;

private:
    std::unique_ptr<BSndFile> m_decoder;
    SoundFormat m_format;
    std::string m_temporaryName;
};
