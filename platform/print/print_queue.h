// The print spooler through CUPS: the queues a user may print to, and one queue opened for a
// one-document job whose data streams to the spooler as it is made, with no spool file of ours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::platform {

// Every queue and instance ("queue/instance") the spooler offers, its default first and the
// others in the spooler's order. Empty when no spooler answers.
std::vector<std::string> listPrintQueues();

// A sheet as the queue reports it, in millimetres, portrait.
struct PrintMedia {
  double widthMm = 0.0;
  double heightMm = 0.0;
  double leftMm = 0.0;
  double rightMm = 0.0;
  double topMm = 0.0;
  double bottomMm = 0.0;
};

// The spooler's status of the last request this thread made (an IPP status code).
std::uint32_t lastPrintError();

class PrintQueue {
 public:
  // Null when the spooler knows no queue of that name.
  static std::unique_ptr<PrintQueue> open(std::string_view name);
  ~PrintQueue();
  PrintQueue(const PrintQueue&) = delete;
  PrintQueue& operator=(const PrintQueue&) = delete;

  // Asks the queue for what it supports; false when it does not answer.
  bool readProperties();
  // After readProperties: whether the queue takes the option with that value.
  bool supports(std::string_view option, std::string_view value) const;
  // After readProperties: the size and unprintable borders of a PWG media name.
  std::optional<PrintMedia> media(std::string_view pwgName) const;

  // Options the job is created with.
  void setJobOption(std::string_view name, std::string_view value);
  // Creates the job; false when the spooler refuses it.
  bool createJob(std::string_view title);
  // Starts the job's only document (application/pdf); its data follows through writeDocument.
  bool startDocument(std::string_view name);
  bool writeDocument(std::span<const std::byte> data);
  // Closes the document; the job then prints. False when the spooler refuses it.
  bool finishDocument();
  // Abandons the document being sent and cancels the job, so nothing of it prints.
  void cancelJob();

  int jobId() const { return jobId_; }

 private:
  struct State;
  explicit PrintQueue(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
  int jobId_ = 0;
};

}  // namespace kv::platform
