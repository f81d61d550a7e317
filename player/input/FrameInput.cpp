#include "FrameInput.h"

#include <sched.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <SpectrumAnalyzer.h>

#include "AudioFrameBuilder.h"
#include "AudioSource.h"
#include "RawSpectrum.h"
#include "SourceReader.h"

/* Worker threads that analyse blocks of frames: the reading thread copies
   each frame's window of audio into a block and submits it; the workers take
   its frames one by one, each with an analyzer of its own, and the reading
   thread waits for the whole block before it hands the block's frames out.
   Two blocks take turns, so that one is analysed while the other is used. */
class AnalysisPool {
public:
	static constexpr int32 kBlocks = 2;

	AnalysisPool(int32 sampleRate, int32 channelCount, int32 windowSize, size_t rowBytes,
		int32 workers, int32 blockFrames)
		: fBlockFrames(blockFrames), fWindowFloats((size_t)windowSize * channelCount),
		  fRowBytes(rowBytes), fLiveWorkers(workers)
	{
		for (Block& block : fBlock) {
			block.windows.assign(fWindowFloats * blockFrames, 0.0f);
			block.rows.assign(fRowBytes * blockFrames, 0);
		}
		// Each worker makes its analyzer (an FFT plan) on its own thread,
		// while the player goes on starting up.
		// A worker the system will not start (out of threads or memory) is
		// one fewer; without any, the reading thread analyses.
		fThreads.reserve((size_t)workers);
		for (int32 i = 0; i < workers; i++) {
			try {
				fThreads.emplace_back([=] { _Work(sampleRate, channelCount); });
			} catch (const std::exception&) {
				std::lock_guard<std::mutex> guard(fMutex);
				fLiveWorkers -= workers - i;
				break;
			}
		}
	}

	~AnalysisPool()
	{
		{
			std::lock_guard<std::mutex> guard(fMutex);
			fQuit = true;
		}
		fWork.notify_all();
		for (std::thread& thread : fThreads)
			thread.join();
	}

	int32 BlockFrames() const { return fBlockFrames; }

	float* Window(int32 block, int32 index)
	{
		return fBlock[block].windows.data() + fWindowFloats * index;
	}
	uint8* Rows(int32 block, int32 index) { return fBlock[block].rows.data() + fRowBytes * index; }

	// Has the workers analyse the first `count` frames of `block`.
	void Submit(int32 block, int32 count)
	{
		{
			std::lock_guard<std::mutex> guard(fMutex);
			Block& target = fBlock[block];
			target.count = count;
			target.next = 0;
			target.done = 0;
			fJobs.push_back(block);
		}
		fWork.notify_all();
	}

	// Waits until every frame submitted of `block` is analysed: true; or
	// false when no worker could make its analyzer, and so nothing is.
	bool Wait(int32 block)
	{
		std::unique_lock<std::mutex> guard(fMutex);
		Block& target = fBlock[block];
		fDone.wait(guard, [&] { return target.done == target.count || fLiveWorkers == 0; });
		return target.done == target.count;
	}

private:
	struct Block {
		std::vector<float> windows;
		std::vector<uint8> rows;
		int32 count = 0;
		int32 next = 0;
		int32 done = 0;
	};

	void _Work(int32 sampleRate, int32 channelCount)
	{
		// An exception must not leave a thread: a worker that cannot make
		// its analyzer is one fewer.
		std::unique_ptr<SpectrumAnalyzer> made;
		try {
			made.reset(new SpectrumAnalyzer(sampleRate, channelCount));
		} catch (const std::exception&) {
			made.reset();
		}
		std::unique_lock<std::mutex> guard(fMutex);
		if (made == NULL || made->InitCheck() != B_OK) {
			// Out of memory: the others do the work, or without any, the
			// reading thread.
			if (--fLiveWorkers == 0)
				fDone.notify_all();
			return;
		}
		SpectrumAnalyzer& analyzer = *made;
		for (;;) {
			fWork.wait(guard, [&] { return fQuit || !fJobs.empty(); });
			if (fQuit)
				return;
			int32 block = fJobs.front();
			Block& job = fBlock[block];
			int32 index = job.next++;
			if (job.next >= job.count)
				fJobs.pop_front();
			if (index >= job.count)
				continue;
			guard.unlock();
			analyzer.Analyze(Window(block, index), analyzer.WindowSize(), Rows(block, index));
			guard.lock();
			if (++job.done == job.count)
				fDone.notify_all();
		}
	}

	int32 fBlockFrames;
	size_t fWindowFloats;
	size_t fRowBytes;
	Block fBlock[kBlocks];
	// Workers whose analyzer was made, or who are still making it.
	int32 fLiveWorkers;
	std::mutex fMutex;
	std::condition_variable fWork;
	std::condition_variable fDone;
	// Blocks submitted whose frames are not all taken yet, oldest first.
	std::deque<int32> fJobs;
	bool fQuit = false;
	std::vector<std::thread> fThreads;
};

namespace {

// Frames per block: enough that a block's hand-offs cost little against its
// analysis, few enough that the two blocks' windows stay within a few
// megabytes whatever the rate and channels.
int32 BlockFramesFor(int32 windowSize, int32 channelCount)
{
	const size_t kBlockBytes = 4 << 20;
	const int32 kMostFrames = 64;
	size_t frameBytes = (size_t)windowSize * channelCount * sizeof(float);
	size_t frames = frameBytes > 0 ? kBlockBytes / frameBytes : kMostFrames;
	return (int32)std::max<size_t>(1, std::min<size_t>(kMostFrames, frames));
}

}

int32 AvailableCores()
{
	cpu_set_t set;
	CPU_ZERO(&set);
	if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
		return CPU_COUNT(&set);
	unsigned count = std::thread::hardware_concurrency();
	return count > 0 ? (int32)count : 1;
}

AudioFrameInput::AudioFrameInput(AudioSource* source, AudioFrameBuilder* builder,
	const FrameTimeline& timeline, int32 jobs, int64 firstFrame)
	: fSource(source), fBuilder(builder), fTimeline(timeline), fFirstFrame(firstFrame),
	  fReader(new SourceReader(source, builder->WindowSize())), fSeekStatus(B_OK)
{
	// From wherever the source is (a pass before may have read it to its
	// end) to the first frame's window.
	fSeekStatus = fReader->Seek(fTimeline.SampleOfFrame(firstFrame, source->SampleRate()));
	if (fSeekStatus != B_OK)
		fError = fReader->ErrorMessage();
	fInfo = AudioFrameBuilder::FromRows(0, source->SampleRate(), source->ChannelCount(), NULL);
	if (jobs > 1) {
		// The workers analyse while this thread renders: one job is this one.
		fPool.reset(new AnalysisPool(source->SampleRate(), source->ChannelCount(),
			builder->WindowSize(), builder->RowBytes(), jobs - 1,
			BlockFramesFor(builder->WindowSize(), source->ChannelCount())));
	}
}

AudioFrameInput::~AudioFrameInput()
{
}

int64 AudioFrameInput::FrameCount() const
{
	return fTimeline.FrameCount(fSource->FrameCount(), fSource->SampleRate());
}

status_t AudioFrameInput::Next(int64 frame, bigtime_t time, const VisAudioInfoStruct** info)
{
	*info = NULL;
	if (fSeekStatus != B_OK)
		return fSeekStatus;
	if (fPool == NULL) {
		int64 sample = fTimeline.SampleOfFrame(frame, fSource->SampleRate());
		if (!_ReadFor(sample)) {
			fError = fReadError;
			return fReadStatus;
		}
		fReader->CopyWindow(
			fBuilder->WindowEnd(sample), fBuilder->WindowSize(), fBuilder->Window());
		*info = fBuilder->Analyze(time);
		return B_OK;
	}

	// Blocks count from the first frame.
	const int32 blockFrames = fPool->BlockFrames();
	const int64 relative = frame - fFirstFrame;
	const int64 blockIndex = relative / blockFrames;
	const int32 index = (int32)(relative % blockFrames);
	const int32 block = (int32)(blockIndex % AnalysisPool::kBlocks);
	if (index == 0) {
		if (relative == 0)
			_FillBlock(block, frame);
		// The next block is read and analysed while this one is used; its
		// buffer held the block before this one, done with by now. After a
		// block that ended early there is nothing more to read.
		int32 next = (block + 1) % AnalysisPool::kBlocks;
		if (fFilled[block] == blockFrames)
			_FillBlock(next, frame + blockFrames);
		if (!fPool->Wait(block)) {
			// No worker could analyse: this thread does.
			for (int32 i = 0; i < fFilled[block]; i++) {
				memcpy(fBuilder->Window(), fPool->Window(block, i),
					sizeof(float) * fBuilder->WindowSize() * fSource->ChannelCount());
				const VisAudioInfoStruct* made = fBuilder->Analyze(0);
				memcpy(fPool->Rows(block, i), made->spectrumRows, fBuilder->RowBytes());
			}
		}
	}
	if (index >= fFilled[block]) {
		fError = fBlockError[block];
		return fStatus[block];
	}
	fInfo.timestamp = time;
	fInfo.spectrumRows = fPool->Rows(block, index);
	*info = &fInfo;
	return B_OK;
}

void AudioFrameInput::_FillBlock(int32 block, int64 firstFrame)
{
	const int32 blockFrames = fPool->BlockFrames();
	int32 filled = 0;
	fStatus[block] = B_OK;
	fBlockError[block].clear();
	for (; filled < blockFrames; filled++) {
		int64 sample = fTimeline.SampleOfFrame(firstFrame + filled, fSource->SampleRate());
		if (!_ReadFor(sample)) {
			fStatus[block] = fReadStatus;
			fBlockError[block] = fReadError;
			break;
		}
		fReader->CopyWindow(
			fBuilder->WindowEnd(sample), fBuilder->WindowSize(), fPool->Window(block, filled));
	}
	fFilled[block] = filled;
	fPool->Submit(block, filled);
}

bool AudioFrameInput::_ReadFor(int64 sample)
{
	// The frame count is known for sure only at the end of the audio.
	status_t status = fReader->ReadTo(fBuilder->WindowEnd(sample));
	if (status != B_OK && fReadStatus == B_OK) {
		fReadStatus = status;
		fReadError = fReader->ErrorMessage();
	}
	return sample < fReader->DecodedEnd();
}

RowFrameInput::RowFrameInput(RawSpectrum* rows, int64 firstFrame)
	: fRows(rows), fFirstFrame(firstFrame), fStarted(false)
{
}

int64 RowFrameInput::FrameCount() const
{
	return fRows->FrameCount();
}

status_t RowFrameInput::Next(int64 frame, bigtime_t time, const VisAudioInfoStruct** info)
{
	(void)frame;
	*info = NULL;
	status_t status = B_OK;
	if (!fStarted) {
		fStarted = true;
		status = fRows->Skip(fFirstFrame);
	}
	uint8* rows = NULL;
	if (status == B_OK)
		status = fRows->ReadFrame(&rows);
	if (status != B_OK) {
		fError = fRows->ErrorMessage();
		return status;
	}
	if (rows == NULL)
		return B_OK;
	fInfo = AudioFrameBuilder::FromRows(time, kRawSampleRate, fRows->RowCount(), rows);
	*info = &fInfo;
	return B_OK;
}

int64 BarSum(const VisAudioInfoStruct& info)
{
	const int32 kBars = 20;
	const int32 kBinsPerBar = VIS_SPECTRUM_BINS / kBars;
	if (info.rowCount <= 0 || info.spectrumRows == NULL)
		return 0;
	int64 total = 0;
	for (int32 bar = 0; bar < kBars; bar++) {
		int64 sum = 0;
		for (int32 row = 0; row < info.rowCount; row++) {
			const uint8* bins = info.spectrumRows + (size_t)row * VIS_SPECTRUM_BINS;
			for (int32 bin = bar * kBinsPerBar; bin < (bar + 1) * kBinsPerBar; bin++)
				sum += bins[bin];
		}
		total += sum / ((int64)kBinsPerBar * info.rowCount);
	}
	return total;
}
