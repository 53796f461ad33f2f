// Carries the precompiled standard headers that every library of the project
// reuses (cmake/Project.cmake); it defines nothing itself.
