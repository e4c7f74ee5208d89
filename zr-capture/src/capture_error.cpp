#include "zr/capture/capture_error.hpp"

namespace zr::capture {

std::string CaptureError::message() const {
  switch (kind) {
    case Kind::MonitorNotFound:
      return "monitor " + std::to_string(monitor) + " não encontrado";
    case Kind::Lost:
      return "captura perdida (troca de modo, bloqueio ou UAC); recriar";
    case Kind::Unsupported:
      return "sem suporte nesta plataforma";
    case Kind::Other:
      break;
  }
  return text;
}

}  // namespace zr::capture
