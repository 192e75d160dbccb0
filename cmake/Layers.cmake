# The layers of src/ are static libraries, each allowed to include only itself
# and the layers it links to (support < core < platform < widgets < units, and
# platform < cli). A layer's headers are reached through cmake/layers/NAME,
# which holds one link, NAME -> src/NAME, given to the layer's users alone: an
# include from a layer that is not below fails to build, instead of waiting for
# a review to notice it. (The links live in the source tree, not the build, so
# that no program names its build folder.)
#
#   kestrum_layer(NAME TARGET)   after add_library(TARGET ...) in src/NAME
function(kestrum_layer name target)
    set(root ${PROJECT_SOURCE_DIR}/cmake/layers/${name})
    if(NOT IS_SYMLINK ${root}/${name})
        message(FATAL_ERROR "${root}/${name} must be a link to src/${name}")
    endif()
    target_include_directories(${target} PUBLIC ${root})
endfunction()
