/*
 * Runs each download as one libcurl transfer on a worker thread and reports back on the runtime
 * thread. Start copies the component's settings into a shared TJob, opens the temporary file for a
 * file download, and starts a thread that calls Run; Run's callbacks (HeaderLine, WriteBlock,
 * Progress) read and write only that job. When Run returns, the thread finishes the temporary
 * file, sets done under the job's mutex and posts Finished, which joins the thread and raises
 * OnError, OnDoneFile or OnDoneString. The weak alive pointer keeps posted work from reaching a
 * destroyed component.
 */
#include "internet/httpget.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "platform/runtime.h"

namespace {

// libcurl's global set-up, once per process before the first handle.
void InitCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasScheme(const std::string& url) {
  const auto colon = url.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
      return false;
  }
  return true;
}

// The curl handle and header list of one request, freed on every path.
struct TCurlRequest {
  // May be null; Run checks this and reports a connection error.
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  TCurlRequest() = default;
  TCurlRequest(const TCurlRequest&) = delete;
  TCurlRequest& operator=(const TCurlRequest&) = delete;
  ~TCurlRequest() {
    if (headers != nullptr) curl_slist_free_all(headers);
    if (curl != nullptr) curl_easy_cleanup(curl);
  }
  // The list is handed to CURLOPT_HTTPHEADER in Run, so it must live until curl_easy_perform
  // returns, which this struct's scope in Run provides.
  void Header(const std::string& line) { headers = curl_slist_append(headers, line.c_str()); }
};

}  // namespace

// Everything the thread needs, copied at the start; shared with the component
// until both are done with it.
struct THTTPGet::TJob {
  // Settings.
  std::string url, agent, accept, referer, user, password, post, fileName, tempName;
  bool binary = false, useCache = false, toFile = false;
  std::int64_t maxSize = 0;
  long stallS = 0;
  // State.
  std::atomic<bool> stop{false};
  // -1 until a Content-Length header is parsed, and again at each new response.
  std::int64_t total = -1;
  // Bytes accepted so far by WriteBlock; compared with total and maxSize.
  std::int64_t read = 0;
  std::string text;
  // The temporary file of a file download, -1 otherwise; the thread closes it and resets it to -1.
  int fd = -1;
  bool ok = false;
  std::string error;
  // Completion, for WaitThread.
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  // Progress posting.
  TRuntime* runtime = nullptr;
  // A weak copy of the component's alive_; locking it fails once the component is gone.
  std::weak_ptr<bool> alive;
  THTTPGet* owner = nullptr;
};

namespace {

// Returning anything other than n makes curl end the transfer with an error, and Run keeps the
// message set here because it only fills an empty error. With maxSize 52428800, a 1000-byte block
// at read 52428000 reaches 52429000 and fails.
std::size_t WriteBlock(char* data, std::size_t size, std::size_t count, void* user) {
  auto* job = static_cast<THTTPGet::TJob*>(user);
  const std::size_t n = size * count;
  if (job->stop) return 0;
  if (job->read + static_cast<std::int64_t>(n) > job->maxSize) {
    job->error = "Die Antwort ist größer als erlaubt (" + std::to_string(job->maxSize / (1024 * 1024)) + " MB).";
    return 0;
  }
  if (job->toFile) {
    std::size_t done = 0;
    while (done < n) {
      // Partial writes continue from where they stopped; EINTR retries, and a zero write counts as
      // a failure.
      const ssize_t w = ::write(job->fd, data + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        job->error = "Die Datei " + job->fileName + " kann nicht geschrieben werden.";
        return 0;
      }
      done += static_cast<std::size_t>(w);
    }
  } else {
    job->text.append(data, n);
  }
  job->read += static_cast<std::int64_t>(n);
  // OnProgress on the runtime thread with the numbers of this block.
  const std::int64_t total = job->total, read = job->read;
  THTTPGet* owner = job->owner;
  std::weak_ptr<bool> alive = job->alive;
  job->runtime->Post([owner, alive, total, read] {
    if (alive.lock()) owner->OnProgress(owner, total, read);
  });
  return n;
}

// A non-zero return makes curl abort, so a stop request ends the transfer even while no data
// arrives.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<THTTPGet::TJob*>(user)->stop ? 1 : 0;
}

// Called once per header line, line ending included; "Content-Length: 1234\r\n" gives 1234, since
// stoll skips the space and stops at '\r'. A value stoll cannot read leaves total at -1.
std::size_t HeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
  auto* job = static_cast<THTTPGet::TJob*>(user);
  const std::string line(data, size * count);
  // A new response (after a redirect) starts over.
  if (line.rfind("HTTP/", 0) == 0) job->total = -1;
  constexpr const char kLength[] = "content-length:";
  if (line.size() > sizeof kLength) {
    std::string head = line.substr(0, sizeof kLength - 1);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head == kLength) {
      try {
        job->total = std::stoll(line.substr(sizeof kLength - 1));
      } catch (const std::exception&) {
        job->total = -1;
      }
    }
  }
  // Any other return value makes curl fail the transfer.
  return size * count;
}

// Leaves its outcome in job.ok or job.error; the caller does the file handling afterwards.
void Run(THTTPGet::TJob& job) {
  TCurlRequest req;
  if (req.curl == nullptr) {
    job.error = "Die Internet-Verbindung kann nicht geöffnet werden.";
    return;
  }
  CURL* c = req.curl;
  curl_easy_setopt(c, CURLOPT_URL, job.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kHTTPConnectTimeoutS);
  // Fewer than 1 byte per second for stallS seconds ends the transfer as a time-out.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, job.stallS);
  // Lets curl refuse an announced length above the limit; bodies without a length are bounded in
  // WriteBlock.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(job.maxSize));
  if (!job.agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, job.agent.c_str());
  if (!job.referer.empty()) curl_easy_setopt(c, CURLOPT_REFERER, job.referer.c_str());
  if (!job.user.empty()) curl_easy_setopt(c, CURLOPT_USERNAME, job.user.c_str());
  if (!job.password.empty()) curl_easy_setopt(c, CURLOPT_PASSWORD, job.password.c_str());
  req.Header("Accept: " + job.accept);
  if (!job.useCache) {
    req.Header("Pragma: no-cache");
    req.Header("Cache-Control: no-cache");
  }
  if (!job.post.empty()) {
    req.Header("Content-Type: application/x-www-form-urlencoded");
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, job.post.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.post.size()));
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, req.headers);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, HeaderLine);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &job);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBlock);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &job);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &job);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  // A binary download without a length fails before its body is read.
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);

  // The response code is read even after a failure; it is only used once the transfer succeeded.
  const CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // Checked first, so an abort is reported as such rather than as the callback error it caused.
  if (job.stop) {
    job.error = "Der Download wurde abgebrochen.";
    return;
  }
  if (rc != CURLE_OK) {
    if (job.error.empty()) {
      if (rc == CURLE_OPERATION_TIMEDOUT) job.error = "Zeitüberschreitung: der Server antwortet nicht.";
      else if (rc == CURLE_FILESIZE_EXCEEDED)
        job.error = "Die Antwort ist größer als erlaubt (" + std::to_string(job.maxSize / (1024 * 1024)) + " MB).";
      else job.error = std::string("Verbindungsfehler: ") + (errbuf[0] != '\0' ? errbuf : curl_easy_strerror(rc));
    }
    return;
  }
  if (status >= 400) {
    job.error = "Der Server antwortet mit dem Fehler " + std::to_string(status) + ".";
    return;
  }
  // total here is the Content-Length of the last response, -1 when it sent none.
  if (job.binary && job.total < 0) {
    job.error = "Der Server nennt keine Länge der Daten.";
    return;
  }
  // A text download needs no length match, only at least one byte.
  if (job.toFile) {
    if (job.total >= 0 && job.read != job.total) {
      job.error = "Die Datei ist unvollständig (" + std::to_string(job.read) + " von " + std::to_string(job.total) +
                  " Bytes).";
      return;
    }
  } else if (job.read == 0) {
    job.error = "Der Server hat keine Daten geliefert.";
    return;
  }
  job.ok = true;
}

}  // namespace

THTTPGet::THTTPGet(TComponent* owner, TRuntime& runtime) : TComponent(owner), runtime_(runtime) {}

// alive_ goes first so calls already posted by the thread find no one; the join then waits for Run
// to notice the stop at its next callback.
THTTPGet::~THTTPGet() {
  BeginDestruction();
  alive_.reset();
  if (job_) job_->stop = true;
  if (thread_.joinable()) thread_.join();
  if (job_ && job_->fd >= 0) {
    ::close(job_->fd);
    ::unlink(job_->tempName.c_str());
  }
}

std::string THTTPGet::CompleteURL(const std::string& url) { return HasScheme(url) ? url : "http://" + url; }

void THTTPGet::GetString() { Start(false); }
void THTTPGet::GetFile() { Start(true); }

void THTTPGet::Abort() {
  if (job_) job_->stop = true;
}

// While a download runs this does nothing; a failed open raises OnError right here and leaves
// running_ false.
void THTTPGet::Start(bool toFile) {
  if (running_) return;
  InitCurl();
  auto job = std::make_shared<TJob>();
  job->url = CompleteURL(url_);
  job->agent = agent_;
  job->accept = acceptTypes_;
  job->referer = referer_;
  job->user = userName_;
  job->password = password_;
  job->post = postQuery_;
  job->binary = binaryData_;
  job->useCache = useCache_;
  job->toFile = toFile;
  job->maxSize = maxSize_;
  job->stallS = stallTimeoutS_;
  job->fileName = fileName_;
  job->runtime = &runtime_;
  job->alive = alive_;
  job->owner = this;
  lastError_.clear();
  if (toFile) {
    // The process id in the name keeps processes downloading to the same FileName apart;
    // O_NOFOLLOW refuses a link placed at that name.
    job->tempName = fileName_ + ".download~" + std::to_string(::getpid());
    job->fd = ::open(job->tempName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (job->fd < 0) {
      lastError_ = "Die Datei " + fileName_ + " kann nicht angelegt werden.";
      OnError(this);
      return;
    }
  }
  // The previous thread must be joined before thread_ is assigned, since assigning to a joinable
  // std::thread terminates the program.
  if (thread_.joinable()) thread_.join();
  job_ = job;
  running_ = true;
  std::weak_ptr<bool> alive = alive_;
  thread_ = std::thread([this, job, alive] {
    Run(*job);
    if (job->toFile) {
      // fsync before rename puts the data on disk before FileName is replaced; any failure removes
      // the temporary file and leaves FileName as it was.
      if (job->ok && ::fsync(job->fd) != 0) job->ok = false;
      ::close(job->fd);
      job->fd = -1;
      if (job->ok && std::rename(job->tempName.c_str(), job->fileName.c_str()) != 0) {
        job->ok = false;
        job->error = "Die Datei " + job->fileName + " kann nicht angelegt werden.";
      }
      if (!job->ok) ::unlink(job->tempName.c_str());
    }
    {
      std::lock_guard lock(job->mutex);
      job->done = true;
    }
    job->cv.notify_all();
    // The call carries the job so Finished can tell it from a newer one.
    job->runtime->Post([this, job, alive] {
      if (alive.lock()) Finished(job);
    });
  });
  if (!waitThread_) return;
  // Finished only runs through ProcessMessages, and it is what clears running_; the 10 ms wait
  // just avoids a busy loop once the thread is done.
  while (running_) {
    runtime_.ProcessMessages();
    if (!running_) break;
    std::unique_lock lock(job->mutex);
    job->cv.wait_for(lock, std::chrono::milliseconds(10), [&] { return job->done; });
  }
}

// Runs on the runtime thread; a job other than the current one is ignored.
void THTTPGet::Finished(const std::shared_ptr<TJob>& job) {
  if (job != job_) return;
  // The thread has already made its last step, the post, so this join returns at once or very
  // soon.
  if (thread_.joinable()) thread_.join();
  running_ = false;
  if (!job->ok) {
    lastError_ = job->error.empty() ? "Der Download ist fehlgeschlagen." : job->error;
    OnError(this);
  } else if (job->toFile) {
    OnDoneFile(this, job->fileName, job->read);
  } else {
    OnDoneString(this, job->text);
  }
}
