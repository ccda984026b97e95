/*
 * Maps an errno value to text. A fixed set of common numbers get Chinese words with strerror's
 * text after them in full-width parentheses, and any other number gets strerror's text alone.
 */
#include "base/SystemError.h"

#include <cerrno>
#include <cstring>

namespace vantaro {

std::string SystemErrorText(int err)
{
    const char* words = nullptr;
    switch (err) {
    case ENOSPC: words = "磁盘空间不足"; break;
    case EDQUOT: words = "超出了磁盘配额"; break;
    case EACCES: words = "没有权限"; break;
    case EPERM: words = "不允许的操作"; break;
    case EROFS: words = "文件系统是只读的"; break;
    case ENOENT: words = "文件或目录不存在"; break;
    case ENOTDIR: words = "路径中有一部分不是目录"; break;
    case EISDIR: words = "这是一个目录"; break;
    case EEXIST: words = "文件已存在"; break;
    case EIO: words = "输入输出错误（磁盘或网络故障）"; break;
    case EFBIG: words = "文件太大"; break;
    case ENAMETOOLONG: words = "文件名太长"; break;
    case ELOOP: words = "符号链接层数太多（可能是循环链接）"; break;
    // EMFILE (limit of this process) and ENFILE (limit of the whole system) share one message.
    case EMFILE: case ENFILE: words = "打开的文件太多"; break;
    case EBADF: words = "文件没有打开"; break;
    case EAGAIN: words = "资源暂时不可用"; break;
    case ENOMEM: words = "内存不足"; break;
    case EBUSY: words = "设备或资源忙"; break;
    case EXDEV: words = "不能跨文件系统改名"; break;
    default: break;
    }
    const std::string system = std::strerror(err);
    // For ENOSPC this gives the words followed by the system's text in parentheses.
    return words ? std::string(words) + "（" + system + "）" : system;
}

} // namespace vantaro
