#pragma once
// TObject and TComponent: ownership, names and the owner's component list.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
  // The class's name as the design texts write it ("TEdit", "TForm2").
  virtual std::string ClassName() const { return "TObject"; }
};

// A component belongs to its owner, which lists its components in creation
// order and destroys them, last first, when it is destroyed.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  std::string ClassName() const override { return "TComponent"; }

  TComponent* Owner() const { return owner_; }
  // Up to 63 characters; may be empty.
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name);

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  // Raises EListError for an index outside 0 .. ComponentCount() - 1.
  TComponent* Components(int index) const;
  // Position in the owner's list; -1 without owner.
  int ComponentIndex() const;
  // The owned component with that name (ASCII case ignored), or nullptr.
  TComponent* FindComponent(const std::string& name) const;

  // Called once for every component of a form, in component order, after
  // the form's design has been loaded (databases connect, queries open).
  virtual void Loaded() {}

 protected:
  // Destroys the owned components, last first. A class whose destructor
  // tears down something its components depend on (a form's window) calls
  // this first; ~TComponent calls it in any case.
  void DestroyComponents();

 private:
  void InsertComponent(TComponent* c);
  void RemoveComponent(TComponent* c);
  // The owned components by name with ASCII letters in lower case, each
  // name's components in component order (by their place numbers); empty
  // names are not listed.
  void IndexName(TComponent* c);
  void UnindexName(TComponent* c);

  TComponent* owner_ = nullptr;
  std::string name_;
  std::vector<TComponent*> components_;
  // Place in the owner's list as a number that only grows: the list only
  // appends and takes out, so these numbers are in component order.
  std::uint64_t place_ = 0;
  std::uint64_t nextPlace_ = 0;
  std::unordered_map<std::string, std::vector<TComponent*>> names_;
};

// Class test, true for the class and every class derived from it.
template <class T>
bool Is(const TObject* o) {
  return dynamic_cast<const T*>(o) != nullptr;
}
