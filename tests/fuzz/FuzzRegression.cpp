// Replays the fuzzer's corpus, so every input it found interesting stays checked.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdint>

// Defined by the fuzz target linked into this test. It aborts the process when a rule is broken.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

#ifndef TUNEWICK_FUZZ_SUITE
// The build may name another suite, so one source can serve several fuzz targets.
#define TUNEWICK_FUZZ_SUITE PreferenceFuzzCorpus
#endif

TEST(TUNEWICK_FUZZ_SUITE, EveryInputKeepsTheRules)
{
    const QDir corpus(QStringLiteral(TUNEWICK_FUZZ_CORPUS));
    const QStringList inputs = corpus.entryList(QDir::Files);
    // A wrong path also gives an empty list, and the loop would then pass without checking
    // anything.
    ASSERT_FALSE(inputs.isEmpty());
    for (const QString& name : inputs) {
        QFile input(corpus.filePath(name));
        ASSERT_TRUE(input.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = input.readAll();
        SCOPED_TRACE(name.toStdString());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    }
}
