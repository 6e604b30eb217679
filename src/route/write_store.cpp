#include "route/write_store.h"

namespace route {

store_writer::store_writer(const record_store& store, platform::disk& d, platform::file_handle made,
                           const std::string& host_path)
    : store(store), file(d, std::move(made), dostext::direction::write, 1 << 16, host_path) {
  dostext::write_back_early(file);  // the file's sync then has little left to wait for
}

}  // namespace route
