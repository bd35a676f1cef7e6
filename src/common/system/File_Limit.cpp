/*
 * Raises the soft limit on open files to the hard one and tells whether further files would fit.
 * The shortfall is judged by the limit in force at the time, so raising comes first. Outside Linux
 * nothing is raised and no shortfall is reported.
 */
#include "common/system/File_Limit.h"

#ifdef __linux__
#include <QDir>
#include <sys/resource.h>
#endif

void Raise_Open_File_Limit() {
#ifdef __linux__
  rlimit Limit{};
  if (getrlimit(RLIMIT_NOFILE, &Limit) == 0 && Limit.rlim_cur < Limit.rlim_max) {
    Limit.rlim_cur = Limit.rlim_max;
    (void)setrlimit(RLIMIT_NOFILE, &Limit);  // refused: the soft limit stays, and the check says so
  }
#endif
}

std::optional<std::int64_t> Open_File_Limit() {
#ifdef __linux__
  rlimit Limit{};
  if (getrlimit(RLIMIT_NOFILE, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY)
    return static_cast<std::int64_t>(Limit.rlim_cur);
#endif
  return std::nullopt;
}

std::int64_t Open_Descriptors() {
#ifdef __linux__
  // The listing itself holds one more while it runs.
  const qsizetype Listed = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
  return Listed > 0 ? Listed - 1 : 0;
#else
  return 0;
#endif
}

QString File_Limit_Shortfall(std::int64_t Needed) {
  const std::optional<std::int64_t> Limit = Open_File_Limit();
  const std::int64_t Total = Open_Descriptors() + Needed;
  // Reaching the limit exactly still fits. With 10 open and 1015 needed, the total of 1025 exceeds
  // a limit of 1024.
  if (!Limit || Total <= *Limit)
    return QString();
  return QStringLiteral("needs %1 open files, but the system allows this program %2").arg(Total).arg(*Limit);
}
