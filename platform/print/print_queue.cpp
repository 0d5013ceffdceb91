/*
 * Lists the CUPS print queues and sends PDF data to one of them. open() finds the queue and
 * connects to the spooler, setJobOption gathers options, and createJob submits them and stores the
 * job number. startDocument, writeDocument and finishDocument then stream the data over the same
 * connection, each refusing to run when the step before it has not succeeded. The destructor
 * cancels a document that is still open.
 */
#include "platform/print/print_queue.h"

#include <cups/cups.h>

#include <algorithm>
#include <climits>

namespace kv::platform {
namespace {

// How long a request to the spooler may take before it counts as unanswered.
constexpr int kSpoolerTimeoutMs = 30000;

// Builds the "queue/instance" form that PrintQueue::open splits again, such as "Laser/draft";
// without an instance it is the queue name alone.
std::string destinationName(const cups_dest_t& dest) {
  std::string name = dest.name ? dest.name : "";
  if (dest.instance && *dest.instance) name += std::string("/") + dest.instance;
  return name;
}

// The spooler the user prints through (CUPS_SERVER or client.conf, a local socket included);
// a queue's own address names the host as the network sees it, which a local socket is not.
http_t* connectToSpooler() {
  return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                      kSpoolerTimeoutMs, nullptr);
}

}  // namespace

std::vector<std::string> listPrintQueues() {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<std::string> names;
  // SIZE_MAX means no default was found. The index counts entries of names, not dests, because
  // nameless destinations are skipped.
  std::size_t defaultIndex = SIZE_MAX;
  for (int i = 0; i < count; ++i) {
    std::string name = destinationName(dests[i]);
    if (name.empty()) continue;
    if (dests[i].is_default && defaultIndex == SIZE_MAX) defaultIndex = names.size();
    names.push_back(std::move(name));
  }
  cupsFreeDests(count, dests);
  // Moves the default queue to the front and keeps the others in order: with index 2, a, b, c
  // becomes c, a, b.
  if (defaultIndex != SIZE_MAX)
    std::rotate(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(defaultIndex),
                names.begin() + static_cast<std::ptrdiff_t>(defaultIndex) + 1);
  return names;
}

// CUPS keeps this status per thread and later requests replace it, so read it right after the
// failure, on the same thread.
std::uint32_t lastPrintError() {
  return static_cast<std::uint32_t>(cupsLastError());
}

// Owns the CUPS objects of one queue. Members may still be null when open() gives up early, so the
// destructor tests them before freeing.
struct PrintQueue::State {
  cups_dest_t* dest = nullptr;
  cups_dinfo_t* info = nullptr;
  http_t* http = nullptr;
  int optionCount = 0;
  cups_option_t* options = nullptr;
  bool documentOpen = false;

  ~State() {
    cupsFreeOptions(optionCount, options);
    if (info) cupsFreeDestInfo(info);
    if (http) httpClose(http);
    if (dest) cupsFreeDests(1, dest);
  }
};

std::unique_ptr<PrintQueue> PrintQueue::open(std::string_view name) {
  // With no slash, find gives npos and substr takes the whole name; "Laser/draft" splits into
  // queue "Laser" and instance "draft".
  const std::size_t slash = name.find('/');
  const std::string queue(name.substr(0, slash));
  const std::string instance(slash == std::string_view::npos ? "" : name.substr(slash + 1));
  // An empty name would ask for the spooler's default queue instead of none.
  if (queue.empty()) return nullptr;
  auto state = std::make_unique<State>();
  state->dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(),
                                 instance.empty() ? nullptr : instance.c_str());
  if (!state->dest) return nullptr;
  state->http = connectToSpooler();
  if (!state->http) return nullptr;
  return std::unique_ptr<PrintQueue>(new PrintQueue(std::move(state)));
}

PrintQueue::PrintQueue(std::unique_ptr<State> state) : state_(std::move(state)) {}

PrintQueue::~PrintQueue() {
  if (state_->documentOpen) cancelJob();
}

bool PrintQueue::readProperties() {
  // Fetched once and then reused for every later query and job.
  if (!state_->info) state_->info = cupsCopyDestInfo(state_->http, state_->dest);
  return state_->info != nullptr;
}

bool PrintQueue::supports(std::string_view option, std::string_view value) const {
  // Until readProperties has succeeded the answer is false, which then means unknown instead of
  // unsupported.
  if (!state_->info) return false;
  return cupsCheckDestSupported(state_->http, state_->dest, state_->info,
                                std::string(option).c_str(), std::string(value).c_str()) != 0;
}

std::optional<PrintMedia> PrintQueue::media(std::string_view pwgName) const {
  if (!state_->info) return std::nullopt;
  // Example: a CUPS width of 21000 becomes 210.0 millimetres.
  cups_size_t size = {};
  if (!cupsGetDestMediaByName(state_->http, state_->dest, state_->info,
                              std::string(pwgName).c_str(), CUPS_MEDIA_FLAGS_DEFAULT, &size))
    return std::nullopt;
  // CUPS reports hundredths of a millimetre.
  return PrintMedia{size.width / 100.0, size.length / 100.0, size.left / 100.0,
                    size.right / 100.0, size.top / 100.0,    size.bottom / 100.0};
}

void PrintQueue::setJobOption(std::string_view name, std::string_view value) {
  // CUPS may move the array as it grows, so the count and the pointer are updated together. A
  // repeated name replaces its earlier value. Options set after createJob do not reach that job.
  state_->optionCount = cupsAddOption(std::string(name).c_str(), std::string(value).c_str(),
                                      state_->optionCount, &state_->options);
}

bool PrintQueue::createJob(std::string_view title) {
  if (!readProperties()) return false;
  int job = 0;
  const ipp_status_t status =
      cupsCreateDestJob(state_->http, state_->dest, state_->info, &job, std::string(title).c_str(),
                        state_->optionCount, state_->options);
  // Success codes up to OK_CONFLICTING pass, so a job still counts as created when the spooler
  // ignored or replaced some options.
  if (status > IPP_STATUS_OK_CONFLICTING || job <= 0) return false;
  jobId_ = job;
  return true;
}

bool PrintQueue::startDocument(std::string_view name) {
  if (jobId_ <= 0) return false;
  const http_status_t status =
      cupsStartDestDocument(state_->http, state_->dest, state_->info, jobId_,
                            std::string(name).c_str(), CUPS_FORMAT_PDF, 0, nullptr, 1);
  // CONTINUE means the spooler is ready to receive the document's data.
  state_->documentOpen = status == HTTP_STATUS_CONTINUE;
  return state_->documentOpen;
}

bool PrintQueue::writeDocument(std::span<const std::byte> data) {
  if (!state_->documentOpen) return false;
  while (!data.empty()) {
    // Pieces are capped at INT_MAX: 3,000,000,000 bytes go out as 2,147,483,647 and then
    // 852,516,353.
    const std::size_t piece = std::min<std::size_t>(data.size(), INT_MAX);
    if (cupsWriteRequestData(state_->http, reinterpret_cast<const char*>(data.data()), piece) !=
        HTTP_STATUS_CONTINUE)
      return false;
    data = data.subspan(piece);
  }
  return true;
}

bool PrintQueue::finishDocument() {
  if (!state_->documentOpen) return false;
  // Cleared before the request, so a second call returns false.
  state_->documentOpen = false;
  return cupsFinishDestDocument(state_->http, state_->dest, state_->info) <=
         IPP_STATUS_OK_CONFLICTING;
}

void PrintQueue::cancelJob() {
  if (state_->documentOpen) {
    // Dropping the connection mid-document abandons the data sent so far.
    httpClose(state_->http);
    // The cancel request below needs a working connection; if reconnecting fails, http is null and
    // the request is skipped.
    state_->http = connectToSpooler();
    state_->documentOpen = false;
  }
  if (jobId_ > 0 && state_->http) cupsCancelDestJob(state_->http, state_->dest, jobId_);
}

}  // namespace kv::platform
