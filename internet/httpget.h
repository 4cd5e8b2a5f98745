#pragma once
// THTTPGet: fetches one HTTP(S) resource on a worker thread (libcurl) and hands
// the result to its events on the runtime (GUI) thread: OnProgress after every
// block, then OnDoneString / OnDoneFile or OnError.
//
// A URL without a scheme is taken as "http://". The request is HTTP/1.0 with
// Agent, Referer, "Accept: " + AcceptTypes, and "no-cache" headers unless
// UseCache; PostQuery makes it a form POST. Redirects are followed (at most 5,
// only to http/https). Time-outs: 15 s to connect, 30 s without data. A body
// larger than MaxSize fails. With BinaryData a response without a content
// length fails; a file download must deliver exactly the content length (when
// one was sent); a text download at least one byte. A file download writes
// beside FileName and renames into place only on success.
//
// One download at a time. Abort sets the stop request (the thread ends at its
// next block) and marks the result failed; destroying the component aborts and
// waits for the thread. With WaitThread, GetString/GetFile return only when
// the download has ended, running the runtime's messages meanwhile.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/component.h"
#include "platform/multicast.h"

class TRuntime;

using THTTPProgressEvent = TMulticast<void(TComponent* Sender, std::int64_t TotalSize, std::int64_t Readed)>;
using THTTPDoneFileEvent = TMulticast<void(TComponent* Sender, const std::string& FileName, std::int64_t FileSize)>;
using THTTPDoneStringEvent = TMulticast<void(TComponent* Sender, const std::string& Result)>;
using THTTPErrorEvent = TMulticast<void(TComponent* Sender)>;

// Largest body accepted unless MaxSize says otherwise.
inline constexpr std::int64_t kHTTPDefaultMaxSize = 50LL * 1024 * 1024;
inline constexpr long kHTTPConnectTimeoutS = 15;
inline constexpr long kHTTPStallTimeoutS = 30;

class THTTPGet : public TComponent {
public:
  THTTPGet(TComponent* owner, TRuntime& runtime);
  ~THTTPGet() override;

  const std::string& AcceptTypes() const { return acceptTypes_; }
  void SetAcceptTypes(const std::string& v) { acceptTypes_ = v; }
  const std::string& Agent() const { return agent_; }
  void SetAgent(const std::string& v) { agent_ = v; }
  bool BinaryData() const { return binaryData_; }
  void SetBinaryData(bool v) { binaryData_ = v; }
  const std::string& URL() const { return url_; }
  void SetURL(const std::string& v) { url_ = v; }
  bool UseCache() const { return useCache_; }
  void SetUseCache(bool v) { useCache_ = v; }
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& v) { fileName_ = v; }
  const std::string& UserName() const { return userName_; }
  void SetUserName(const std::string& v) { userName_ = v; }
  const std::string& Password() const { return password_; }
  void SetPassword(const std::string& v) { password_ = v; }
  const std::string& PostQuery() const { return postQuery_; }
  void SetPostQuery(const std::string& v) { postQuery_ = v; }
  const std::string& Referer() const { return referer_; }
  void SetReferer(const std::string& v) { referer_ = v; }
  bool WaitThread() const { return waitThread_; }
  void SetWaitThread(bool v) { waitThread_ = v; }
  std::int64_t MaxSize() const { return maxSize_; }
  void SetMaxSize(std::int64_t v) { maxSize_ = v; }
  // Test seam: seconds without data before the download fails.
  void SetStallTimeout(long seconds) { stallTimeoutS_ = seconds; }

  // Start a download of text, or of FileName; nothing when one is running.
  void GetString();
  void GetFile();
  void Abort();
  bool Running() const { return running_; }
  // Why the last download failed, in German ("" after a success).
  const std::string& LastError() const { return lastError_; }

  // The URL as requested: "http://" added when it has no scheme.
  static std::string CompleteURL(const std::string& url);

  THTTPProgressEvent OnProgress;
  THTTPDoneFileEvent OnDoneFile;
  THTTPDoneStringEvent OnDoneString;
  THTTPErrorEvent OnError;

  // One running download (the worker thread's state; internal).
  struct TJob;

private:
  void Start(bool toFile);
  void Finished(const std::shared_ptr<TJob>& job);

  TRuntime& runtime_;
  std::string acceptTypes_ = "*/*";
  std::string agent_ = "Tarnwick HTTPGet";
  bool binaryData_ = false;
  std::string url_;
  bool useCache_ = false;
  std::string fileName_;
  std::string userName_, password_, postQuery_, referer_;
  bool waitThread_ = false;
  std::int64_t maxSize_ = kHTTPDefaultMaxSize;
  long stallTimeoutS_ = kHTTPStallTimeoutS;

  std::shared_ptr<TJob> job_;
  std::thread thread_;
  bool running_ = false;
  std::string lastError_;
  // Cleared when the component goes, so events posted by the thread find no one.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
